// Engine.UI: the first UI model types Lua needs to fill in a panel it made from a template.
#include "diagnostics/TextExpansions.h"
#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "platform/camera.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace tilehaven::lua {

void RegisterEngineUi(lua_State* L) {
  Class<Camera>(L, "Engine.Camera").Base<Component>().Addable().Field("rect", &Camera::rect).ReadOnly("pixelRect", &Camera::pixelRect);
  Class<RectTransform>(L, "Engine.RectTransform")
      .Base<Component>()
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta)
      .ReadOnly("rect", &RectTransform::rect);
  Class<Text>(L, "Engine.UI.Text")
      .Base<Component>()
      .Field("text", &Text::text)
      .Field("fontSize", &Text::fontSize)
      .Method("SetTextWithEllipsis", &TextExpansions::SetTextWithEllipsis);
}

}  // namespace tilehaven::lua
