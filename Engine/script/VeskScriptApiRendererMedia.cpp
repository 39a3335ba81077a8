// "Vesk.System.Render": the texture and geometry families' host classes.
// Their keys are not bound yet: the two tables are empty.
#include "Engine/script/VeskScriptApiRenderer.h"

namespace vesk {

namespace VeskRenderClasses {
namespace H = QelHostClasses;
// Each descriptor pairs the class name scripts see with a pointer to its parent descriptor; all of
// them hang directly off the host Object except the two noted below.
const TQelNativeClass TextureData{"TVETextureData", &H::Object};
const TQelNativeClass TextureDataLib{"TVETextureDataLib", &H::Object};
const TQelNativeClass TexGenMode{"TVETexGenMode", &H::Object};
const TQelNativeClass TexGenModes{"TVETexGenModes", &H::Object};
const TQelNativeClass Texture{"TVETexture", &H::Object};
const TQelNativeClass TextureLib{"TVETextureLib", &H::Object};
const TQelNativeClass Font{"TVEFont", &H::Object};
const TQelNativeClass FontContext{"TVEFontContext", &H::Object};
const TQelNativeClass FontLib{"TVEFontLib", &H::Object};
const TQelNativeClass TextOut{"TVETextOut", &H::Object};
const TQelNativeClass VBO{"TVEVBO", &H::Object};
const TQelNativeClass VBOLib{"TVEVBOLib", &H::Object};
const TQelNativeClass VertexList{"TVEVertexList", &H::Object};
const TQelNativeClass PointView{"TVEPointView", &H::Object};
// Camera's parent is PointView rather than Object, so PointView has to be declared above it for
// its address to be taken here.
const TQelNativeClass Camera{"TVECamera", &PointView};
const TQelNativeClass CameraLib{"TVECameraLib", &H::Object};
const TQelNativeClass ModelAnimation{"TVEModelAnimation", &H::Object};
const TQelNativeClass ModelAnimationLib{"TVEModelAnimationLib", &H::Object};
const TQelNativeClass Model{"TVEModel", &H::Object};
// HumanModel derives from Model in the same way, so Model must stay declared before it.
const TQelNativeClass HumanModel{"TVEHumanModel", &Model};
const TQelNativeClass AnimModelLib{"TVEAnimModelLib", &H::Object};
}  // namespace VeskRenderClasses

namespace veskScriptApiRenderer {
// The slots after kModule are the method list, the class list and a fourth list, in the same order
// the types module fills them in its table.
const TQelModuleTable TextureTable{kModule, {}, {}, {}};
const TQelModuleTable GeometryTable{kModule, {}, {}, {}};
}  // namespace veskScriptApiRenderer

}  // namespace vesk
