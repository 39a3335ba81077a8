/*
 * Declares the reflection modifications. Each subclass fixes its target file type and config key
 * in its constructor, and Execute edits that file. The projection fixes add an abstract ApplyFix
 * step that is called from a shared Execute.
 */
#pragma once
// Reflection map tweaks: what the simulator's reflection cube map shows
// (stars, particle lights, clouds) and the projection it is rendered with.
#include <string>

#include "logic/modification.h"

namespace brelvan {

// Scales the color returned by the stars pixel shader by FIntensity.
class TAdjustStarsInReflectionMap : public TModification {
 public:
  TAdjustStarsInReflectionMap();
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetDescription() const override;
  std::string GetSubTitle() const override;

 private:
  // Intensity setting declared in the constructor, passed through ConvertShaderText before being
  // spliced into shader text.
  std::string FIntensity;
};

class TAdjustReflectionionEmissionParticles : public TModification {
 public:
  TAdjustReflectionionEmissionParticles();
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetDescription() const override;
  std::string GetSubTitle() const override;

 private:
  // Particle size factor, written into the cube-map scale line as shader text.
  std::string FSize;
};

// Has no parameters; the distance cutoff is fixed in the shader text it inserts.
class TOptimizeCloudRenderingInReflections : public TModification {
 public:
  TOptimizeCloudRenderingInReflections();
  bool Execute(TExecutionContext& context) override;

 protected:
  std::string GetDescription() const override;
  std::string GetSubTitle() const override;
};

// The cube-map projection follows the camera zoom from 4.2 on; the fixes pin
// it to a 16:9 frustum. Nothing to fix before 4.2.
class TBasicFixReflectionProjection : public TModification {
 public:
  bool Execute(TExecutionContext& context) override;
  bool Prepare(TExecutionContext& context) override;

 protected:
  TBasicFixReflectionProjection(TFileNameType fileName, std::string configKey, std::string name);
  std::string GetDescription() const override;
  std::string GetSubTitle() const override;
  // Runs inside the shared Execute's transaction only for p3d42_0 and p3d43_0. It edits
  // context.Lines and returns false when its anchor lines are not found.
  virtual bool ApplyFix(TExecutionContext& context) = 0;
};

class TFixReflectionProjectionGeneral : public TBasicFixReflectionProjection {
 public:
  TFixReflectionProjectionGeneral();

 protected:
  bool ApplyFix(TExecutionContext& context) override;
};

class TFixReflectionProjectionCloud : public TBasicFixReflectionProjection {
 public:
  TFixReflectionProjectionCloud();

 protected:
  bool ApplyFix(TExecutionContext& context) override;
};

class TFixReflectionProjectionTerrain : public TBasicFixReflectionProjection {
 public:
  TFixReflectionProjectionTerrain();

 protected:
  bool ApplyFix(TExecutionContext& context) override;
};

class TFixReflectionProjectionParticle : public TBasicFixReflectionProjection {
 public:
  TFixReflectionProjectionParticle();

 protected:
  bool ApplyFix(TExecutionContext& context) override;
};

}  // namespace brelvan
