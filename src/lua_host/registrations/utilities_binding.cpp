// The utilities' registrations.
#include "lua_host/registrations/utilities_binding.h"

#include "diagnostics/AudioPlayer.h"
#include "diagnostics/ChartTool.h"
#include "diagnostics/EasingTool.h"
#include "diagnostics/StringTool.h"
#include "diagnostics/TextExpansions.h"
#include "diagnostics/UITool.h"
#include "diagnostics/Vector2Tool.h"
#include "lua_host/binding/class_builder.h"
#include "platform/audio/audio_source.h"
#include "platform/bundle/media_assets.h"
#include "platform/camera.h"
#include "platform/scene_object.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace tilehaven::lua {
namespace {

// Exposes audio, text, vector, easing, canvas and chart helpers to Lua. RegisterUtilities runs
// three steps on one state: the audio player, the small tools, then the chart model with ChartTool
// last. Members are bound directly where their signature fits, and through lambdas where an
// overload is picked, a size is converted or an index is checked.
void RegisterAudioPlayer(lua_State* L) {
  Class<AudioPlayer>(L, "AudioPlayer")
      .Constructor<std::string, bool>()
      .Method("Play", &AudioPlayer::Play)
      .Method("PlayOneShot", &AudioPlayer::PlayOneShot)
      .Method("Destroy", &AudioPlayer::Destroy)
      .Field("name", &AudioPlayer::name)
      .Field("audioSource", &AudioPlayer::audioSource)
      .Property("Volume", &AudioPlayer::Volume, &AudioPlayer::SetVolume)
      .StaticField("onVolumeChange", &AudioPlayer::onVolumeChange);
}

void RegisterTools(lua_State* L) {
  Class<StringTool>(L, "StringTool").Constructor<>().Static("Replase", &StringTool::Replase);
  Class<Vector2Tool>(L, "Vector2Tool").Constructor<>().Static("SignedAngle", &Vector2Tool::SignedAngle);
  // Engine.Ease, the curves' enumeration, comes with the tweens (engine_tweening.cpp).
  Class<UITool>(L, "UITool").Constructor<>().Static("ScreenPointToCanvasPoint", &UITool::ScreenPointToCanvasPoint);
  Class<EasingTool>(L, "EasingTool").Constructor<>().Static("Get", &EasingTool::Get);
  // No constructor is registered here, unlike the tools above, so scripts reach TextExpansions
  // through its static functions.
  Class<TextExpansions>(L, "TextExpansions")
      .Static("SetTextWithEllipsis", &TextExpansions::SetTextWithEllipsis)
      .Static("IsContainChinese", [](const std::string& text) { return TextExpansions::IsContainChinese(text); });
}

// The chart widget library's model, then the shell's wrapper of it.
void RegisterCharts(lua_State* L) {
  Enum<SerieType>(L, "Engine.Chart.SerieType").Value("Line", SerieType::Line).Value("Candlestick", SerieType::Candlestick);
  Class<Tooltip>(L, "Engine.Chart.Tooltip").Field("show", &Tooltip::show).Field("formatter", &Tooltip::formatter);
  // AddYData has two forms, AddYData(5) and AddYData(5, "a"), one lambda for each. The four
  // candlestick values go in the order open, close, lowest, highest; all are doubles, so the types
  // do not catch a swapped pair.
  Class<Serie>(L, "Engine.Chart.Serie")
      .ReadOnly("type", &Serie::type)
      .Field("serieName", &Serie::serieName)
      .Field("show", &Serie::show)
      .ReadOnly("dataCount", &Serie::dataCount)
      .Method(
          "AddYData", [](Serie& serie, double value) { serie.AddYData(value); },
          [](Serie& serie, double value, const std::string& name) { serie.AddYData(value, name); })
      .Method("AddCandlestickData", [](Serie& serie, double open, double close, double lowest,
                                       double highest) { serie.AddCandlestickData(open, close, lowest, highest); })
      .Method("ClearData", &Serie::ClearData);
  // Component has to be registered before this class, which names it as its base.
  Class<BaseChart>(L, "Engine.Chart.BaseChart")
      .Base<Component>()
      .ReadOnly("serieCount", [](const BaseChart& chart) { return static_cast<int>(chart.series.size()); })
      .Method("GetSerie",
              [](const BaseChart& chart, int index) {
                // Indices count from 0, and a bad one gives a null result instead of reading past
                // the vector. With 2 series, 0 and 1 return a serie, while -1 and 2 return
                // nullptr.
                return index >= 0 && index < static_cast<int>(chart.series.size()) ? chart.series[static_cast<std::size_t>(index)]
                                                                                   : nullptr;
              })
      .Method("AddXAxisData", &BaseChart::AddXAxisData)
      .Method("ClearData", &BaseChart::ClearData)
      .Field("plotColumns", &BaseChart::plotColumns)
      .Field("plotRows", &BaseChart::plotRows);
  // Both concrete charts name BaseChart as their base, so they come after it. They are marked
  // Addable and BaseChart is not.
  Class<LineChart>(L, "Engine.Chart.LineChart").Base<BaseChart>().Addable();
  Class<CandlestickChart>(L, "Engine.Chart.CandlestickChart").Base<BaseChart>().Addable();
  // The default values, no string, true and false, are listed separately for the two serie
  // functions, so a change meant for both has to be made twice.
  Class<ChartTool>(L, "ChartTool")
      .Constructor<>()
      .Static("AddLineSerie", WithDefaults(&ChartTool::AddLineSerie, std::optional<std::string>(), true, false))
      .Static("AddCandlestickSerie", WithDefaults(&ChartTool::AddCandlestickSerie, std::optional<std::string>(), true, false))
      .Static("GetOrAddTooltipComponent", &ChartTool::GetOrAddTooltipComponent);
}

}  // namespace

void RegisterUtilities(lua_State* L) {
  RegisterAudioPlayer(L);
  RegisterTools(L);
  RegisterCharts(L);
}

}  // namespace tilehaven::lua
