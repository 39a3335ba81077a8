#include "Engine/script/VeskScriptApi.h"

#include "Engine/script/VeskScriptApiCollision.h"
#include "Engine/script/VeskScriptApiPhysics.h"
#include "Engine/script/VeskScriptApiTypes.h"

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
    // "Vesk.System.Collision": one text per unit.
    {u"Vesk.System.Collision", 0, 1}, {u"Vesk.System.Collision", 1, 2}, {u"Vesk.System.Collision", 2, 3},
    {u"Vesk.System.Physics", 0, 1},
};

}  // namespace

std::span<const TVeskApiUnit> VeskScriptApiUnits() { return kUnits; }

void VeskRegisterScriptApi() {
  static const bool done = [] {
    // The later binding modules take their places after this one.
    veskScriptApiTypes::RegisterScriptUnit();
    veskScriptApiCollision::RegisterScriptUnit();
    veskScriptApiPhysics::RegisterScriptUnit();
    return true;
  }();
  (void)done;
}

}  // namespace vesk
