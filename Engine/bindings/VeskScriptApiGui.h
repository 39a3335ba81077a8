#pragma once
// "Vesk.System.Gui" (veskScriptApiGui): the engine GUI for scripts. Six
// method units (orders 0 to 5, one interface text each) share one method and
// class table, bound once per image.
//
// Items reach scripts as host objects of their own class (GUIHostClassOf):
// one handle per item, stale once the item is freed. An item a script makes
// with a parent is the parent's; one made without (or taken out of its
// parent by the script) belongs to the run time, which frees it at its end
// if it still has no parent.
#include <cstdint>
#include <string_view>

#include "Engine/bindings/VeskScriptApiRenderer.h"
#include "Engine/scriptlib/QelLibFrame.h"

namespace vesk {

class TVEGUIItem;

// Host classes of the module besides the items' (Engine/gui/VEGUIEvents.h).
namespace VeskGuiClasses {
extern const TQelNativeClass ColorFunction, StaticColorFunction, VerticalGradientColor, HorizontalGradientColor,
    ColorModifier, HorizontalColorFade, VerticalColorFade, PlaneTexCoords, RenderFace, RenderRectangle,
    RenderRoundRectangle, FaceState, Face, Items, EventHandler, Renderer, PopupMenuItem, PopupMenuItemList,
    ListBoxList;
// The text output and material classes of "Vesk.System.Render".
inline constexpr const TQelNativeClass& TextOut = VeskRenderClasses::TextOut;
inline constexpr const TQelNativeClass& Material = VeskRenderClasses::Material;
}  // namespace VeskGuiClasses

// Event writes of the module, for hosts and tests: the script's method
// pointer on one of an item's events (by key name, "OnClick"); nil clears.
namespace VeskGuiEvents {
void SetItemEvent(TQelExecutionData& d, std::uint32_t item, std::string_view event, TQelNativeMethodPointer pointer);
TQelNativeMethodPointer GetItemEvent(TQelExecutionData& d, std::uint32_t item, std::string_view event);
}  // namespace VeskGuiEvents

namespace veskScriptApiGui {
inline constexpr std::u16string_view kModule = u"Vesk.System.Gui";
void RegisterScriptUnit();
// The interface text of unit order 0 to 5.
std::u16string_view GetScriptSource(int order);
void BindMethods(TQelRunAccess& access);
void BindClasses(TQelRunAccess& access);
extern const TQelModuleTable Table;
}  // namespace veskScriptApiGui

}  // namespace vesk
