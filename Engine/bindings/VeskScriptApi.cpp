/*
 * Maps each script module's unit orders to the interface text each order uses, and runs the
 * registration of every module once. VeskRegisterScriptApi calls each module's RegisterScriptUnit
 * in a fixed sequence. VeskRegisterModuleUnits walks the unit table for one module name and
 * registers one unit for each matching row. It either gives every row the same source text or
 * picks a text per row by its number.
 */
#include "Engine/bindings/VeskScriptApi.h"

#include "Engine/bindings/VeskScriptApiCollision.h"
#include "Engine/bindings/VeskScriptApiContext.h"
#include "Engine/bindings/VeskScriptApiGame.h"
#include "Engine/bindings/VeskScriptApiGui.h"
#include "Engine/bindings/VeskScriptApiLevel.h"
#include "Engine/bindings/VeskScriptApiPhysics.h"
#include "Engine/bindings/VeskScriptApiRenderer.h"
#include "Engine/bindings/VeskScriptApiSound.h"
#include "Engine/bindings/VeskScriptApiTypes.h"
#include "Engine/qel/QelUnitManager.h"

namespace vesk {

namespace {

// "Vesk.System.Types": units 0 to 22 hand out the vector text, 23 the
// navigation classes, 24 the debug draw manager.
constexpr TVeskApiUnit kUnits[] = {
    {u"Vesk.System.Types", 0, 1},  {u"Vesk.System.Types", 1, 1},  {u"Vesk.System.Types", 2, 1},
    {u"Vesk.System.Types", 3, 1},  {u"Vesk.System.Types", 4, 1},  {u"Vesk.System.Types", 5, 1},
    {u"Vesk.System.Types", 6, 1},  {u"Vesk.System.Types", 7, 1},  {u"Vesk.System.Types", 8, 1},
    {u"Vesk.System.Types", 9, 1},  {u"Vesk.System.Types", 10, 1}, {u"Vesk.System.Types", 11, 1},
    {u"Vesk.System.Types", 12, 1}, {u"Vesk.System.Types", 13, 1}, {u"Vesk.System.Types", 14, 1},
    {u"Vesk.System.Types", 15, 1}, {u"Vesk.System.Types", 16, 1}, {u"Vesk.System.Types", 17, 1},
    {u"Vesk.System.Types", 18, 1}, {u"Vesk.System.Types", 19, 1}, {u"Vesk.System.Types", 20, 1},
    {u"Vesk.System.Types", 21, 1}, {u"Vesk.System.Types", 22, 1}, {u"Vesk.System.Types", 23, 2},
    {u"Vesk.System.Types", 24, 3},
    // "Vesk.System.Render": units 0 to 17 hand out the shader classes, 18 the
    // render event handlers.
    {u"Vesk.System.Render", 0, 1},  {u"Vesk.System.Render", 1, 1},  {u"Vesk.System.Render", 2, 1},
    {u"Vesk.System.Render", 3, 1},  {u"Vesk.System.Render", 4, 1},  {u"Vesk.System.Render", 5, 1},
    {u"Vesk.System.Render", 6, 1},  {u"Vesk.System.Render", 7, 1},  {u"Vesk.System.Render", 8, 1},
    {u"Vesk.System.Render", 9, 1},  {u"Vesk.System.Render", 10, 1}, {u"Vesk.System.Render", 11, 1},
    {u"Vesk.System.Render", 12, 1}, {u"Vesk.System.Render", 13, 1}, {u"Vesk.System.Render", 14, 1},
    {u"Vesk.System.Render", 15, 1}, {u"Vesk.System.Render", 16, 1}, {u"Vesk.System.Render", 17, 1},
    {u"Vesk.System.Render", 18, 2},
    // "Vesk.System.Collision": one text per unit.
    {u"Vesk.System.Collision", 0, 1}, {u"Vesk.System.Collision", 1, 2}, {u"Vesk.System.Collision", 2, 3},
    // "Vesk.System.Physics".
    {u"Vesk.System.Physics", 0, 1},
    // "Vesk.System.Gui": one text per unit, the text numbered as the order.
    {u"Vesk.System.Gui", 0, 0},    {u"Vesk.System.Gui", 1, 1},    {u"Vesk.System.Gui", 2, 2},
    {u"Vesk.System.Gui", 3, 3},    {u"Vesk.System.Gui", 4, 4},    {u"Vesk.System.Gui", 5, 5},
    // The level's three modules, registered together by the level's source
    // module in order 0 to 20; texts 1 to 6 are A to F.
    {u"Vesk.System.Map.Objects", 0, 3},    {u"Vesk.System.Map.Objects", 1, 3},
    {u"Vesk.System.Map.Objects", 2, 3},    {u"Vesk.System.Map.Objects", 3, 3},
    {u"Vesk.System.Map.Objects", 4, 3},    {u"Vesk.System.Map.Objects", 5, 3},
    {u"Vesk.System.Map.Objects", 6, 3},    {u"Vesk.System.Map.Objects", 7, 3},
    {u"Vesk.System.Map.Objects", 8, 3},    {u"Vesk.System.Map.Objects", 9, 3},
    {u"Vesk.System.Map.Objects", 10, 3},   {u"Vesk.System.Map.Animation", 11, 2},
    {u"Vesk.System.Map.Animation", 12, 2}, {u"Vesk.System.Map.Animation", 13, 2},
    {u"Vesk.System.Map.Objects", 14, 3},   {u"Vesk.System.Map", 15, 1},
    {u"Vesk.System.Map", 16, 1},           {u"Vesk.System.Map.Objects", 17, 3},
    {u"Vesk.System.Map.Objects", 18, 4},   {u"Vesk.System.Map.Objects", 19, 5},
    {u"Vesk.System.Map.Objects", 20, 6},
    // "Vesk.System.Context": four alike units.
    {u"Vesk.System.Context", 0, 1}, {u"Vesk.System.Context", 1, 1}, {u"Vesk.System.Context", 2, 1},
    {u"Vesk.System.Context", 3, 1},
    // "Vesk.System.Game": three alike units.
    {u"Vesk.System.Game", 0, 1}, {u"Vesk.System.Game", 1, 1}, {u"Vesk.System.Game", 2, 1},
    // "Vesk.System.Sound".
    {u"Vesk.System.Sound", 0, 1},
};

}  // namespace

// Each row holds a module name, a unit order and a text number. Both VeskRegisterModuleUnits
// overloads scan this whole table, so a row added to it is registered by whichever module carries
// its name.
std::span<const TVeskApiUnit> VeskScriptApiUnits() { return kUnits; }

void VeskRegisterScriptApi() {
  // The function-local static runs the lambda only on the first call, and C++ makes that
  // initialisation thread-safe, so concurrent first calls wait instead of registering twice. If
  // any RegisterScriptUnit throws, the static stays uninitialised, and the next call runs the
  // whole lambda again, including modules that already registered.
  static const bool done = [] {
    // In the engine modules' order; the Sound, Map, Context and Game
    // modules take their places between these.
    veskScriptApiTypes::RegisterScriptUnit();
    veskScriptApiRenderer::RegisterScriptUnit();
    veskScriptApiSound::RegisterScriptUnit();
    veskScriptApiLevel::RegisterScriptUnit();
    veskScriptApiCollision::RegisterScriptUnit();
    veskScriptApiContext::RegisterScriptUnit();
    veskScriptApiGame::RegisterScriptUnit();
    veskScriptApiPhysics::RegisterScriptUnit();
    veskScriptApiGui::RegisterScriptUnit();
    return true;
  }();
  (void)done;
}

// Registers one unit for each row whose Module equals module, all with the same source; the row's
// text number is unused here. Name matching is exact string_view equality, and a name with no rows
// registers nothing. For example, "Vesk.System.Physics" has one row, order 0, and so gets one
// unit.
void VeskRegisterModuleUnits(std::u16string_view module, std::u16string_view source,
                             void (*bindMethods)(TQelRunAccess&), void (*bindClasses)(TQelRunAccess&)) {
  for (const TVeskApiUnit& u : VeskScriptApiUnits())
    if (u.Module == module) QelRegisterUnit({module, u.Order, source, bindMethods, nullptr, bindClasses});
}

// Same walk, but textOf is called once per row with that row's text number. For
// "Vesk.System.Render", orders 0 to 17 ask for text 1 and order 18 asks for text 2. For
// "Vesk.System.Map.Objects", 13 rows ask for text 3, and orders 18 to 20 ask for texts 4 to 6. For
// "Vesk.System.Gui", texts 0 to 5 are asked for, so textOf must answer every number the module's
// rows carry.
void VeskRegisterModuleUnits(std::u16string_view module, std::u16string_view (*textOf)(int text),
                             void (*bindMethods)(TQelRunAccess&), void (*bindClasses)(TQelRunAccess&)) {
  for (const TVeskApiUnit& u : VeskScriptApiUnits())
    if (u.Module == module) QelRegisterUnit({module, u.Order, textOf(u.Text), bindMethods, nullptr, bindClasses});
}

}  // namespace vesk
