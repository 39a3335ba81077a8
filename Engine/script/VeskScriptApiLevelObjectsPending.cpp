// Stand-ins until the level objects' tables land.
#include "Engine/script/VeskScriptApiLevel.h"

namespace vesk::veskScriptApiLevel {
void BindMapObjectsMethods(TQelRunAccess&) {}
void BindMapObjectsClasses(TQelRunAccess&) {}
}  // namespace vesk::veskScriptApiLevel
