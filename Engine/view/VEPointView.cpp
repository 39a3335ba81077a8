/*
 * Implements the viewer's movement and matrix math on the position and Euler angles held in
 * TVEPointViewState. Moves and rotations only edit Position or Rotation and set MatrixDirty.
 * CalcViewMatrix builds the view matrix from them, caches it together with the eye-space position,
 * and clears the flag. Apply hands the cached matrix to the current GL matrix, and
 * CalcInverseViewMatrix fills the inverse matrices separately.
 */
#include "Engine/view/VEPointView.h"

#include <epoxy/gl.h>

#include <cmath>

namespace vesk {

namespace {

constexpr TGLVectorf3 kOrigin{0, 0, 0};

// Rotated about X by -pitch, then about Y by -yaw: the viewer's axes in world space.
TGLVectorf3 ToWorld(const TGLVectorf3& v, const TGLVectorf3& rotation) {
  TGLVectorf3 r = Vec3RotateAngle(v, kOrigin, -rotation.x, true, false, false);
  return Vec3RotateAngle(r, kOrigin, -rotation.y, false, true, false);
}

}  // namespace

TVEPointView::TVEPointView(std::string_view name) : TVEComponentObject(name) {}

void TVEPointView::LoadFromNode(const TVEXMLElement& element) {
  if (auto n = element.child("Position")) Position = XMLReadVec3(n);
  if (auto n = element.child("Rotation")) Rotation = XMLReadVec3(n);
  if (auto n = element.child("Matrix")) ViewMatrix = XMLReadMatrix4(n);
}

void TVEPointView::SaveToNode(TVEXMLElement element) const {
  XMLWriteVec3(Position, element.append_child("Position"));
  XMLWriteVec3(Rotation, element.append_child("Rotation"));
  XMLWriteMatrix4(ViewMatrix, element.append_child("Matrix"));
}

TGLVectorf3 TVEPointView::GetDirection() const {
  const TGLVectorf3 angles{-Rotation.x, -Rotation.y, -Rotation.z};
  // The unrotated view looks down -Z; negated angles turn it into world space in X, Y, Z order.
  return Vec3RotateOrdered({0, 0, -1}, kOrigin, angles, TVEVectorOrder::orderXYZ);
}

TGLVectorf3 TVEPointView::GetRightVector() const {
  // Normalised cross of the view direction with UpVector; with no rotation this is +X.
  return Vec3Normalize(Vec3Cross(GetDirection(), UpVector));
}

void TVEPointView::CalcViewMatrix() {
  ViewMatrix = GetViewMatrix();
  // Also caches where Position lands under the new matrix.
  EyeSpacePosition = TMatrix4::Mul(ViewMatrix, Position);
  MatrixDirty = false;
}

void TVEPointView::Apply(bool multiply) {
  if (multiply)
    glMultMatrixf(ViewMatrix.data());
  else
    glLoadMatrixf(ViewMatrix.data());
}

void TVEPointView::AssignFrom(const TVEPointView& source) {
  Position = source.Position;
  EyeSpacePosition = source.EyeSpacePosition;
  Rotation = source.Rotation;
  ViewMatrix = source.ViewMatrix;
  MatrixDirty = source.MatrixDirty;
  UpVector = source.UpVector;
}

// Follows pitch as well as yaw, so looking down makes a forward move descend too.
void TVEPointView::MoveForward(float d) { TranslateVector(ToWorld({0, 0, -d}, Rotation)); }

void TVEPointView::MoveRight(float d) {
  // Uses yaw only, so strafing stays horizontal whatever the pitch.
  TranslateVector(Vec3RotateAngle({d, 0, 0}, kOrigin, -Rotation.y, false, true, false));
}

void TVEPointView::MoveUp(float d) {
  Position.y += d;
  MatrixDirty = true;
}

void TVEPointView::MoveUpRelative(float d) { TranslateVector(ToWorld({0, d, 0}, Rotation)); }

void TVEPointView::RotateX(float a) {
  Rotation.x = ClampFloat(Rotation.x + a, -90, 90);
  MatrixDirty = true;
}

void TVEPointView::RotateY(float a) {
  Rotation.y += a;
  // One wrap per call keeps the angle within -360..360 for steps smaller than 360 degrees.
  if (Rotation.y > 360) Rotation.y -= 360;
  if (Rotation.y < -360) Rotation.y += 360;
  MatrixDirty = true;
}

void TVEPointView::RotateZ(float a) {
  Rotation.z += a;
  MatrixDirty = true;
}

void TVEPointView::TranslateVector(const TGLVectorf3& v) {
  Position = Vec3Add(Position, v);
  MatrixDirty = true;
}

void TVEPointView::Rotate(float x, float y, float z) {
  RotateX(x);
  RotateY(y);
  RotateZ(z);
}

void TVEPointView::RotateAroundX(const TGLVectorf3& centre, float a) {
  const TGLVectorf3 old = Rotation;
  RotateX(a);
  // This is the change left after clamping: a pitch of 80 plus 20 changes by only 10.
  const float change = Rotation.x - old.x;
  if (change == 0) return;
  const TGLVectorf3 up = ToWorld({0, 1, 0}, old);
  // The move is along the old up axis by tan(change) times the distance, so 45 degrees at distance
  // 10 gives a step of 10.
  const double step = std::tan(DegToRad(change)) * Vec3Distance(Position, centre);
  TranslateVector(Vec3Scale(up, step));
}

void TVEPointView::RotateAroundY(const TGLVectorf3& centre, float a) {
  RotateY(a);
  const TGLVectorf3 offset =
      Vec3RotateAngle(Vec3Sub(Position, centre), kOrigin, -a, false, true, false);
  Position = Vec3Add(centre, offset);
  MatrixDirty = true;
}

void TVEPointView::CalcInverseViewMatrix() {
  InverseMatrix = GetInvertedMatrix();
  InverseRotation = GetInvertedRotation();
}

TGLMatrixf4 TVEPointView::GetRotationMatrix() const {
  return TMatrix4::Mul(TMatrix4::Mul(TMatrix4::RotateY(Rotation.y), TMatrix4::RotateX(Rotation.x)),
                       TMatrix4::RotateZ(Rotation.z));
}

TGLMatrixf4 TVEPointView::GetViewMatrix() const {
  const TGLMatrixf4 view =
      TMatrix4::Mul(TMatrix4::Trans({-Position.x, -Position.y, -Position.z}), GetRotationMatrix());
  return TMatrix4::Mul(GetScaleTransformMatrix(), view);
}

TGLMatrixf4 TVEPointView::GetInvertedRotation() const {
  // Inverse of GetRotationMatrix: negated angles in the reverse order Z, X, Y.
  return TMatrix4::Mul(
      TMatrix4::Mul(TMatrix4::RotateZ(-Rotation.z), TMatrix4::RotateX(-Rotation.x)),
      TMatrix4::RotateY(-Rotation.y));
}

TGLMatrixf4 TVEPointView::GetInvertedMatrix() const {
  // Mirrors GetViewMatrix with the inverse rotation and a translation by +Position instead of
  // -Position.
  return TMatrix4::Mul(GetInvertedRotation(), TMatrix4::Trans(Position));
}

TGLMatrixf4 TVEPointView::GetScaleMatrix() const { return TMatrix4::Identity(); }
TGLMatrixf4 TVEPointView::GetScaleTransformMatrix() const { return TMatrix4::Identity(); }

TGLMatrixf4 TVEPointView::LookAtMatrix(const TGLVectorf3& a, const TGLVectorf3& b,
                                       const TGLVectorf3& up) {
  // f points from b to a, and s and u complete an orthonormal basis with the given up. Only the
  // 3x3 basis and m[15] are filled, so the result carries no translation.
  const TGLVectorf3 f = Vec3Normalize(Vec3Sub(a, b));
  const TGLVectorf3 s = Vec3Normalize(Vec3Cross(up, f));
  const TGLVectorf3 u = Vec3Normalize(Vec3Cross(f, s));
  TGLMatrixf4 m = TMatrix4::Null();
  for (int r = 0; r < 3; ++r) {
    m[r * 4 + 0] = s[r];
    m[r * 4 + 1] = u[r];
    m[r * 4 + 2] = f[r];
  }
  m[15] = 1;
  return m;
}

}  // namespace vesk
