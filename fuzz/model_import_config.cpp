// "import.config" documents of model folders. Any input parses or counts as
// missing; every query answers, and a document that does not parse answers
// the defaults.
#include <cmath>
#include <string>

#include "Engine/engine/models/VEModelImportConfig.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vesk::TVEModelImportConfig config;
  const bool parsed = config.LoadFromBytes(vxfuzz::AsText(data, size));
  const std::string type = config.GetTypeName();
  (void)config.GetTypeElement();
  const float scale = config.GetTimeScale();
  vxfuzz::Check(!std::isnan(scale), "a time scale that is no number");
  (void)config.GetInvertVertices();
  const vesk::TVEModelTransforms& transforms = config.GetTransforms();
  for (int i = 0; i < transforms.Count(); ++i)
    vxfuzz::Check(transforms.GetItem(i).Kind >= 0 && transforms.GetItem(i).Kind <= 2, "a transform of no kind");
  vesk::TGLMatrixf4 m;
  vesk::BuildImportMatrix(config, m);
  if (!parsed) {
    vxfuzz::Check(type.empty() && scale == 1.0f && transforms.Count() == 0, "a broken document answers values");
  }
  return 0;
}
