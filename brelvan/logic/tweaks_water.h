#pragma once
// Water tweaks of the terrain shader: colour saturation, wave speed and size,
// the reflection and refraction terms of the surface, and a specular variant.
#include <string>

#include "logic/modification.h"
#include "logic/worker.h"

namespace brelvan {

class TWaterSaturation : public TModification {
 public:
  TWaterSaturation();
  bool Execute(TExecutionContext& context) override;

 private:
  std::string FFactor;
};

class TWaveSpeed : public TModification {
 public:
  TWaveSpeed();
  bool Execute(TExecutionContext& context) override;

 private:
  std::string FFactor;
};

class TWaveSize : public TModification {
 public:
  TWaveSize();
  bool Execute(TExecutionContext& context) override;

 private:
  std::string FScale;
  std::string FSmooth;
};

class TWaterSurfaceTuning : public TModification {
 public:
  TWaterSurfaceTuning();
  bool Execute(TExecutionContext& context) override;

 private:
  std::string FReflectionCoeff;
  std::string FRefractionCoeff;
  std::string FGranularityCoeff;
  std::string FSpecularBlend;
  std::string FFresnelAngle;
};

class TFSXStyleReflections : public TModification {
 public:
  TFSXStyleReflections();
  bool Execute(TExecutionContext& context) override;
};

// Catalogue places 5, 9, 10, 11 and 12.
void AddWaterTweaks(TCatalogueEntries& entries);

}  // namespace brelvan
