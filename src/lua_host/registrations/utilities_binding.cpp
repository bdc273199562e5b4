// The utilities' registrations.
#include "lua_host/registrations/utilities_binding.h"

#include "diagnostics/AudioPlayer.h"
#include "diagnostics/EasingTool.h"
#include "diagnostics/StringTool.h"
#include "diagnostics/TextExpansions.h"
#include "diagnostics/Vector2Tool.h"
#include "lua_host/binding/class_builder.h"
#include "platform/audio/audio_source.h"
#include "platform/bundle/media_assets.h"
#include "platform/scene_object.h"
#include "platform/ui/text.h"

namespace tilehaven::lua {
namespace {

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
  Enum<Ease> ease(L, "Engine.Ease");
  for (int number = 0; number < kEaseCount; ++number) ease.Value(EaseName(static_cast<Ease>(number)), static_cast<Ease>(number));
  Class<EasingTool>(L, "EasingTool").Constructor<>().Static("Get", &EasingTool::Get);
  Class<TextExpansions>(L, "TextExpansions")
      .Static("SetTextWithEllipsis", &TextExpansions::SetTextWithEllipsis)
      .Static("IsContainChinese", [](const std::string& text) { return TextExpansions::IsContainChinese(text); });
}

}  // namespace

void RegisterUtilities(lua_State* L) {
  RegisterAudioPlayer(L);
  RegisterTools(L);
}

}  // namespace tilehaven::lua
