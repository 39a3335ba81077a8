// Host classes only for now: the module's tables come with its bindings.
#include "Engine/script/VeskApiEngineClasses.h"
#include "Engine/script/VEScript.h"

namespace vesk {
namespace VeskApiClasses {
namespace H = QelHostClasses;
// "Vesk.System.Sound"
const TQelNativeClass SoundResource{"TVESoundResource", &H::Object};
// Each entry gives the name scripts see and a pointer to the parent descriptor.
const TQelNativeClass SoundResources{"TVESoundResources", &H::Object};
// SoundSettings, SoundEnvironment and SoundListener take the script engine's component class as
// parent instead of the plain host Object.
const TQelNativeClass SoundSettings{"TVESoundSettings", &TVEScript::ComponentObjectClass()};
const TQelNativeClass SoundEmitter{"TVESoundEmitter", &H::Object};
// Both emitter kinds derive from SoundEmitter, which therefore has to be declared before them.
const TQelNativeClass StreamSoundEmitter{"TVEStreamSoundEmitter", &SoundEmitter};
const TQelNativeClass StaticSoundEmitter{"TVEStaticSoundEmitter", &SoundEmitter};
const TQelNativeClass SoundEnvironment{"TVESoundEnvironment", &TVEScript::ComponentObjectClass()};
const TQelNativeClass SoundListener{"TVESoundListener", &TVEScript::ComponentObjectClass()};
const TQelNativeClass SoundContext{"TVESoundContext", &H::Object};
const TQelNativeClass SoundResourceLib{"TVESoundResourceLib", &H::Object};
}  // namespace VeskApiClasses
}  // namespace vesk
