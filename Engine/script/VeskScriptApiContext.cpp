// Host classes only for now: the module's tables come with its bindings.
#include "Engine/script/VeskApiEngineClasses.h"
#include "Engine/script/VEScript.h"

namespace vesk {
namespace VeskApiClasses {
namespace H = QelHostClasses;
// "Vesk.System.Context"
const TQelNativeClass RenderControl{"TVERenderControl", &H::Object};
const TQelNativeClass EngineData{"TVEEngineData", &H::Object};
const TQelNativeClass RenderContext{"TVERenderContext", &TVEScript::ComponentObjectClass()};
}  // namespace VeskApiClasses
}  // namespace vesk
