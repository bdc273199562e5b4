// The UI model's layout: layout groups, layout elements, size fitters and the layout utility.
#include "lua_host/binding/class_builder.h"
#include "lua_host/registrations/engine_table.h"
#include "lua_host/registrations/ui_records.h"
#include "platform/scene_object.h"
#include "platform/ui/content_size_fitter.h"
#include "platform/ui/layout_element.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/layout_utility.h"
#include "platform/ui/rect_transform.h"

namespace tilehaven::lua {
namespace {

// Exposes the layout components to Lua: the groups that arrange children, the elements and fitters
// that influence sizes, and the static size queries. RegisterGroups builds a small hierarchy, from
// LayoutGroup through the shared horizontal or vertical class to the concrete groups, with each
// base registered before the classes that derive from it. RegisterElements adds the stand-alone
// components and LayoutUtility, whose functions accept either an object or its rect transform.
// Settings are bound as plain fields, so assigning one runs no setter; SetLayout is a separate
// method on groups and fitters.
void RegisterGroups(lua_State* L) {
  // An enum nested in a C++ class gets an underscore in its Lua name, so GridLayoutGroup::Corner
  // becomes GridLayoutGroup_Corner. The value names follow the enum's order, because no
  // enumerators are passed.
  Enum<GridLayoutGroup::Corner>(L, "Engine.UI.GridLayoutGroup_Corner").Values({"UpperLeft", "UpperRight", "LowerLeft", "LowerRight"});
  Enum<GridLayoutGroup::Axis>(L, "Engine.UI.GridLayoutGroup_Axis").Values({"Horizontal", "Vertical"});
  Enum<GridLayoutGroup::Constraint>(L, "Engine.UI.GridLayoutGroup_Constraint").Values({"Flexible", "FixedColumnCount", "FixedRowCount"});

  Class<LayoutGroup>(L, "Engine.UI.LayoutGroup")
      .Base<Component>()
      .Field("padding", &LayoutGroup::padding)
      .Field("childAlignment", &LayoutGroup::childAlignment)
      .Method("SetLayout", &LayoutGroup::SetLayout);
  // This level and LayoutGroup are not Addable: they only carry members shared by the concrete
  // groups below.
  Class<HorizontalOrVerticalLayoutGroup>(L, "Engine.UI.HorizontalOrVerticalLayoutGroup")
      .Base<LayoutGroup>()
      .Field("spacing", &HorizontalOrVerticalLayoutGroup::spacing)
      .Field("childForceExpandWidth", &HorizontalOrVerticalLayoutGroup::childForceExpandWidth)
      .Field("childForceExpandHeight", &HorizontalOrVerticalLayoutGroup::childForceExpandHeight)
      .Field("childControlWidth", &HorizontalOrVerticalLayoutGroup::childControlWidth)
      .Field("childControlHeight", &HorizontalOrVerticalLayoutGroup::childControlHeight)
      .Field("reverseArrangement", &HorizontalOrVerticalLayoutGroup::reverseArrangement);
  Class<HorizontalLayoutGroup>(L, "Engine.UI.HorizontalLayoutGroup").Base<HorizontalOrVerticalLayoutGroup>().Addable();
  Class<VerticalLayoutGroup>(L, "Engine.UI.VerticalLayoutGroup").Base<HorizontalOrVerticalLayoutGroup>().Addable();
  // The grid derives directly from LayoutGroup, so it has padding and childAlignment but none of
  // the childControl or childForceExpand fields, and it registers a spacing of its own.
  Class<GridLayoutGroup>(L, "Engine.UI.GridLayoutGroup")
      .Base<LayoutGroup>()
      .Addable()
      .Field("cellSize", &GridLayoutGroup::cellSize)
      .Field("spacing", &GridLayoutGroup::spacing)
      .Field("startCorner", &GridLayoutGroup::startCorner)
      .Field("startAxis", &GridLayoutGroup::startAxis)
      .Field("constraint", &GridLayoutGroup::constraint)
      .Field("constraintCount", &GridLayoutGroup::constraintCount);
}

void RegisterElements(lua_State* L) {
  Enum<FitMode>(L, "Engine.UI.ContentSizeFitter_FitMode").Values({"Unconstrained", "MinSize", "PreferredSize"});
  Class<LayoutElement>(L, "Engine.UI.LayoutElement")
      .Base<Component>()
      .Addable()
      .Field("ignoreLayout", &LayoutElement::ignoreLayout)
      .Field("minWidth", &LayoutElement::minWidth)
      .Field("minHeight", &LayoutElement::minHeight)
      .Field("preferredWidth", &LayoutElement::preferredWidth)
      .Field("preferredHeight", &LayoutElement::preferredHeight)
      .Field("flexibleWidth", &LayoutElement::flexibleWidth)
      .Field("flexibleHeight", &LayoutElement::flexibleHeight);
  Class<ContentSizeFitter>(L, "Engine.UI.ContentSizeFitter")
      .Base<Component>()
      .Addable()
      .Field("horizontalFit", &ContentSizeFitter::horizontalFit)
      .Field("verticalFit", &ContentSizeFitter::verticalFit)
      .Method("SetLayout", &ContentSizeFitter::SetLayout);
  // Sizes of an object's layout (axis 0 horizontal, 1 vertical), also given its rect transform.
  auto of = [](const RectTransform& rect) -> const SceneObject& { return rect.sceneObject(); };
  // Each query has two overloads: the platform function itself and a lambda that first turns a
  // rect transform into its scene object. GetMinSize(rect, 0) therefore gives the horizontal
  // minimum of the object owning rect. The helper is captured by value, because the lambdas
  // outlive this function's locals.
  Class<LayoutUtility>(L, "Engine.UI.LayoutUtility")
      .Static("GetMinSize", &LayoutUtility::GetMinSize,
              [of](const RectTransform& rect, int axis) { return LayoutUtility::GetMinSize(of(rect), axis); })
      .Static("GetPreferredSize", &LayoutUtility::GetPreferredSize,
              [of](const RectTransform& rect, int axis) { return LayoutUtility::GetPreferredSize(of(rect), axis); })
      .Static("GetFlexibleSize", &LayoutUtility::GetFlexibleSize,
              [of](const RectTransform& rect, int axis) { return LayoutUtility::GetFlexibleSize(of(rect), axis); });
}

}  // namespace

void RegisterEngineUiLayout(lua_State* L) {
  RegisterGroups(L);
  RegisterElements(L);
}

}  // namespace tilehaven::lua
