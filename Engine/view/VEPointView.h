#pragma once
// A position with Euler angles (pitch X, yaw Y, roll Z, degrees) and a cached
// view matrix, with the moves of a free-flying viewer. Base of cameras, lights
// and models. Nothing recomputes the matrix implicitly: a move only marks it
// dirty until the next CalcViewMatrix.
#include <string_view>

#include "Engine/component/VEComponent.h"
#include "Engine/foundation/util/VEVectors.h"
#include "Engine/foundation/util/VEXML.h"

namespace vesk {

struct TVEPointViewState {
  TGLVectorf3 Position{};
  TGLVectorf3 EyeSpacePosition{};
  TGLVectorf3 Rotation{};
  TGLVectorf3 UpVector{0, 1, 0};
  TGLMatrixf4 ViewMatrix{};
  TGLMatrixf4 InverseRotation{};
  TGLMatrixf4 InverseMatrix{};
  bool MatrixDirty = false;
};

class TVEPointView : public TVEComponentObject, protected TVEPointViewState {
 public:
  explicit TVEPointView(std::string_view name = {});
  ~TVEPointView() override = default;

  virtual void LoadFromNode(const TVEXMLElement& element);
  virtual void SaveToNode(TVEXMLElement element) const;
  virtual TGLVectorf3 GetDirection() const;
  virtual void CalcViewMatrix();
  // glMultMatrixf or glLoadMatrixf of the view matrix.
  virtual void Apply(bool multiply);
  virtual void AssignFrom(const TVEPointView& source);
  virtual void MoveForward(float d);
  virtual void MoveRight(float d);
  // World up.
  virtual void MoveUp(float d);
  // Pitch, clamped to -90..90.
  virtual void RotateX(float a);
  // Yaw, kept within -360..360.
  virtual void RotateY(float a);
  virtual void RotateZ(float a);
  virtual void TranslateVector(const TGLVectorf3& v);
  virtual void Rotate(float x, float y, float z);
  virtual void CalcInverseViewMatrix();
  virtual TGLMatrixf4 GetViewMatrix() const;
  virtual TGLMatrixf4 GetInvertedMatrix() const;
  virtual TGLMatrixf4 GetInvertedRotation() const;
  virtual TGLMatrixf4 GetRotationMatrix() const;
  virtual TGLMatrixf4 GetScaleMatrix() const;
  virtual TGLMatrixf4 GetScaleTransformMatrix() const;

  TGLMatrixf4 AsMatrix() const { return GetViewMatrix(); }
  TGLMatrixf4 AsInvertedMatrix() const { return GetInvertedMatrix(); }
  TGLMatrixf4 AsInvertedRotation() const { return GetInvertedRotation(); }
  TGLMatrixf4 RotationMatrix() const { return GetRotationMatrix(); }
  TGLMatrixf4 ScaleMatrix() const { return GetScaleMatrix(); }
  TGLMatrixf4 ScaleTransformMatrix() const { return GetScaleTransformMatrix(); }
  TGLVectorf3 GetRightVector() const;
  // Up along the viewer's own axes.
  void MoveUpRelative(float d);
  void Translate(float x, float y, float z) { TranslateVector({x, y, z}); }
  // Orbits: pitch about a centre (nothing when the pitch is clamped), yaw about it.
  void RotateAroundX(const TGLVectorf3& centre, float a);
  void RotateAroundY(const TGLVectorf3& centre, float a);
  static TGLMatrixf4 LookAtMatrix(const TGLVectorf3& a, const TGLVectorf3& b,
                                  const TGLVectorf3& up);
  void AssignState(const TVEPointViewState& state) {
    static_cast<TVEPointViewState&>(*this) = state;
  }
  const TVEPointViewState& State() const { return *this; }

  using TVEPointViewState::EyeSpacePosition;
  using TVEPointViewState::InverseMatrix;
  using TVEPointViewState::InverseRotation;
  using TVEPointViewState::MatrixDirty;
  using TVEPointViewState::Position;
  using TVEPointViewState::Rotation;
  using TVEPointViewState::UpVector;
  using TVEPointViewState::ViewMatrix;
};

}  // namespace vesk
