// The Render module's classes of the pass and shader families, which the
// texture and geometry rows name: weak, so the module's own definitions win
// wherever they are linked in.
#include "Engine/script/VeskScriptApiRenderer.h"

namespace vesk::VeskRenderClasses {
[[gnu::weak]] extern const TQelNativeClass Material{"TVEMaterial", &QelHostClasses::Object};
[[gnu::weak]] extern const TQelNativeClass ShaderLib{"TVEShaderLib", &QelHostClasses::Object};
[[gnu::weak]] extern const TQelNativeClass RenderInfo{"TVERenderInfo", &QelHostClasses::Object};
[[gnu::weak]] extern const TQelNativeClass RenderPass{"TVERenderPass", &QelHostClasses::Object};
[[gnu::weak]] extern const TQelNativeClass FBOPass{"TVEFBOPass", &RenderPass};
}  // namespace vesk::VeskRenderClasses
