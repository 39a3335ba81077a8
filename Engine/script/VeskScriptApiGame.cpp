// Host classes only for now: the module's tables come with its bindings.
#include "Engine/script/VeskApiEngineClasses.h"
#include "Engine/script/VEScript.h"

namespace vesk {
namespace VeskApiClasses {
namespace H = QelHostClasses;
// "Vesk.System.Game"
const TQelNativeClass GameObject{"TVEGameObject", &TVEScript::ComponentObjectClass()};
const TQelNativeClass Map{"TVEMap", &GameObject};
}  // namespace VeskApiClasses
}  // namespace vesk
