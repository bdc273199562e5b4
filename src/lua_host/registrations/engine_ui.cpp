// The UI model's elements: rect transforms, canvases and groups, graphics, texts and images; cameras.
#include <string>

#include "diagnostics/TextExpansions.h"
#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "platform/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/graphic.h"
#include "platform/ui/hit_tester.h"
#include "platform/ui/image.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace tilehaven::lua {
namespace {

// Describes the UI component classes to Lua, from the enumerations their fields use up to texts
// and images. Most members are bound straight to the C++ fields, so an assignment in a script
// writes into the component itself; values that are derived are read-only or go through a setter.
// Base classes are registered ahead of the classes that name them: Component comes from another
// area that must have run already, and Graphic comes before Text and Image. The enumerations are
// given as bare lists of names, so each list must keep the order of its C++ enumeration.
void RegisterEnums(lua_State* L) {
  Enum<TextAnchor>(L, "Engine.TextAnchor")
      .Values({"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter", "MiddleRight", "LowerLeft", "LowerCenter",
               "LowerRight"});
  Enum<FontStyle>(L, "Engine.FontStyle").Values({"Normal", "Bold", "Italic", "BoldAndItalic"});
  Enum<HorizontalWrapMode>(L, "Engine.HorizontalWrapMode").Values({"Wrap", "Overflow"});
  Enum<VerticalWrapMode>(L, "Engine.VerticalWrapMode").Values({"Truncate", "Overflow"});
  Enum<RectAxis>(L, "Engine.RectAxis").Values({"Horizontal", "Vertical"});
  Enum<ImageType>(L, "Engine.UI.ImageType").Values({"Simple", "Sliced", "Tiled", "Filled"});
}

void RegisterRectTransform(lua_State* L) {
  // Anchors, pivot, anchoredPosition and sizeDelta are plain fields. offsetMin and offsetMax have
  // a getter and a setter, so assigning one runs code in RectTransform, and rect and screenRect
  // can only be read. A script that wants another rectangle changes the inputs or calls one of the
  // methods.
  Class<RectTransform>(L, "Engine.RectTransform")
      .Base<Component>()
      .Addable()
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta)
      .ReadOnly("rect", &RectTransform::rect)
      .ReadOnly("screenRect", &RectTransform::screenRect)
      .Property("offsetMin", &RectTransform::offsetMin, &RectTransform::SetOffsetMin)
      .Property("offsetMax", &RectTransform::offsetMax, &RectTransform::SetOffsetMax)
      .Method("SetSizeWithCurrentAnchors", &RectTransform::SetSizeWithCurrentAnchors)
      .Method("Stretch", &RectTransform::Stretch)
      .Method("ScreenPointToLocal", &RectTransform::ScreenPointToLocal);
}

void RegisterCanvases(lua_State* L) {
  // The lambda for rootCanvas states Canvas& as its result because a deduced result type would
  // drop the reference and return a Canvas by value.
  Class<Canvas>(L, "Engine.Canvas")
      .Base<Component>()
      .Addable()
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("overrideSorting", &Canvas::overrideSorting)
      .ReadOnly("isRootCanvas", &Canvas::isRootCanvas)
      .ReadOnly("rootCanvas", [](Canvas& canvas) -> Canvas& { return canvas.rootCanvas(); })
      .Static("ForceUpdateCanvases", &Canvas::ForceUpdateCanvases);
  // The alpha here is the same member that Engine.Tweening.Tweens.Fade changes when it is given a
  // group, so a script's own assignment and a running fade overwrite each other.
  Class<CanvasGroup>(L, "Engine.CanvasGroup")
      .Base<Component>()
      .Addable()
      .Field("alpha", &CanvasGroup::alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
      .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
  // This class and RectMask add no members for Lua; a script can add them to an object and use
  // what they inherit from Component.
  Class<HitTester>(L, "Engine.UI.HitTester").Base<Component>().Addable();
  Class<RectMask>(L, "Engine.UI.RectMask").Base<Component>().Addable();
}

void RegisterGraphics(lua_State* L) {
  // Not marked Addable, unlike Text and Image below: it serves as their common base and carries
  // the members they share, such as color, which are therefore not listed again.
  Class<Graphic>(L, "Engine.UI.Graphic")
      .Base<Component>()
      .Field("color", &Graphic::color)
      .Field("raycastTarget", &Graphic::raycastTarget)
      .ReadOnly("rectTransform", &Graphic::rectTransform)
      .ReadOnly("canvas", &Graphic::canvas);
  // SetTextWithEllipsis comes from TextExpansions and not from Text, but scripts call it like the
  // methods of the class. The preferred sizes are read-only.
  Class<Text>(L, "Engine.UI.Text")
      .Base<Graphic>()
      .Addable()
      .Field("text", &Text::text)
      .Field("font", &Text::font)
      .Field("fontSize", &Text::fontSize)
      .Field("fontStyle", &Text::fontStyle)
      .Field("lineSpacing", &Text::lineSpacing)
      .Field("alignment", &Text::alignment)
      .Field("horizontalOverflow", &Text::horizontalOverflow)
      .Field("verticalOverflow", &Text::verticalOverflow)
      .ReadOnly("preferredWidth", &Text::preferredWidth)
      .ReadOnly("preferredHeight", &Text::preferredHeight)
      .Method("SetTextWithEllipsis", &TextExpansions::SetTextWithEllipsis);
  // Engine.Tweening.Tweens.FillAmount writes this same fillAmount, so a value set by a script
  // during such a tween is replaced at its next step.
  Class<Image>(L, "Engine.UI.Image")
      .Base<Graphic>()
      .Addable()
      .Field("sprite", &Image::sprite)
      .Field("type", &Image::type)
      .Field("fillAmount", &Image::fillAmount)
      .Field("preserveAspect", &Image::preserveAspect);
}

}  // namespace

// Graphic hands out rect transforms and canvases, whose classes are registered by the calls before
// RegisterGraphics; keep a new element below whatever it derives from.
void RegisterEngineUi(lua_State* L) {
  RegisterEnums(L);
  RegisterRectTransform(L);
  RegisterCanvases(L);
  RegisterGraphics(L);
}

}  // namespace tilehaven::lua
