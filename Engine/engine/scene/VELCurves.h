#pragma once
// Curve objects: a curve through control points, drawn in the editor as a
// line with handles and, when asked, turned into a tube mesh with end caps.
// TVELNurbsObject leaves the curve to its kinds; TVELSplineObject runs a
// natural cubic spline through its points.
#include <cstdint>
#include <memory>

#include "Engine/engine/scene/VELObject.h"

namespace vesk {

class TVECubicSpline;

class TVELNurbsObject : public TVELObject {
 public:
  using TVELObject::TVELObject;

  void PublishProperties(TVEEditorHandle parent, TVEPropertyEditor& editor) override;
  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;
  void Assign(const TVELObject& source) override;
  // Control points as handles and the curve as a line strip.
  void RenderSelection() override;

  // t from 0 (first point) to 1 (last point).
  virtual TGLVectorf3 CurvePointAt(float t) = 0;
  // The point at t, the direction towards t2 and an up vector.
  virtual void CurveFrame(TGLVectorf3& point, TGLVectorf3& direction, TGLVectorf3& up, float t2, float t);
  // Resolution kept within 1..100; the mesh rebuilt when it is built at all.
  virtual void ParametersChanged();
  virtual void BuildVerticeChanged();
  // The tube (and caps) from the curve, or no generated vertices.
  virtual void BuildMesh();
  virtual std::int32_t PointCount() const = 0;
  virtual TGLVectorf3 GetPoint(std::int32_t index) const = 0;
  virtual void SetPoint(std::int32_t index, const TGLVectorf3& point) = 0;
  virtual void DeletePoint(std::int32_t index) = 0;

  std::int32_t Resolution = 6;
  bool BuildVertice = false;
  bool RadialMesh = true;
  float RadialRadius = 0.5f;
  std::int32_t RadialResolution = 10;
  bool CloseEnd = true;
};

class TVELSplineObject : public TVELNurbsObject {
  VE_LOBJECT_KIND(TVELSplineObject)

 public:
  explicit TVELSplineObject(TVEEngineData* engineData);
  ~TVELSplineObject() override;

  void LoadFromStream(TVELoadContext& context) override;
  void SaveRecord(TStream& stream, bool vertexMode) const override;
  void Assign(const TVELObject& source) override;
  // Inherited, then every control point moves by the offset.
  void OffsetVertices(const TGLVectorf3& v) override;

  // Two points give the straight segment between them.
  TGLVectorf3 CurvePointAt(float t) override;
  std::int32_t PointCount() const override;
  TGLVectorf3 GetPoint(std::int32_t index) const override;
  void SetPoint(std::int32_t index, const TGLVectorf3& point) override;
  void DeletePoint(std::int32_t index) override;
  std::int32_t AddPoint(const TGLVectorf3& point);

  TVECubicSpline& Spline() const { return *FSpline; }

 private:
  void BindSpline();
  void UnbindSpline();
  std::unique_ptr<TVECubicSpline> FSpline;
};

// TVELSplineObject, after RegisterSceneObjectClasses.
void RegisterCurveObjectClasses();

}  // namespace vesk
