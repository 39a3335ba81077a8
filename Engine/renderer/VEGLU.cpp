/*
 * Reimplements the perspective, project and unproject utility routines in double precision, with
 * matrices as 16 doubles in OpenGL's column-major order. Project and UnProject build on Transform,
 * Multiply and a Gauss-Jordan Invert. Only Perspective touches GL, and it goes through the
 * recording layer, so tests see its glMultMatrixd.
 */
#include "Engine/renderer/VEGLU.h"

#include <cmath>
#include <numbers>

#include "Engine/renderer/VEGL.h"

namespace vesk::glu {

namespace {

// v * m with m in OpenGL's order, which applies m to the column vector v.
std::array<double, 4> Transform(const std::array<double, 4>& v, const TMatrixd& m) {
  std::array<double, 4> r{};
  for (int i = 0; i < 4; ++i)
    r[i] = v[0] * m[0 * 4 + i] + v[1] * m[1 * 4 + i] + v[2] * m[2 * 4 + i] + v[3] * m[3 * 4 + i];
  return r;
}

}  // namespace

TMatrixd Multiply(const TMatrixd& a, const TMatrixd& b) {
  TMatrixd r{};
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[row * 4 + k] * b[k * 4 + col];
      r[row * 4 + col] = s;
    }
  return r;
}

bool Invert(const TMatrixd& m, TMatrixd& out) {
  // Gauss-Jordan with partial pivoting on [m | I].
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c) a[r][c] = c < 4 ? m[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    // Only an exact zero pivot is refused: a nearly singular matrix is inverted with very large
    // entries. On failure out is left untouched.
    if (a[pivot][col] == 0.0) return false;
    if (pivot != col)
      for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
    const double inv = 1.0 / a[col][col];
    for (int c = 0; c < 8; ++c) a[col][c] *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == col || a[r][col] == 0.0) continue;
      const double f = a[r][col];
      for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[r * 4 + c] = a[r][c + 4];
  return true;
}

bool PerspectiveMatrix(double fovyDegrees, double aspect, double zNear, double zFar, TMatrixd& out) {
  // Half the vertical angle in radians: fovy 90 gives 45 degrees and a cotangent of 1, and with
  // aspect 2 out[0] is 0.5.
  const double radians = fovyDegrees / 2 * std::numbers::pi / 180;
  const double deltaZ = zFar - zNear;
  const double sine = std::sin(radians);
  if (deltaZ == 0 || sine == 0 || aspect == 0) return false;
  const double cotangent = std::cos(radians) / sine;
  out = TMatrixd{};
  out[0] = cotangent / aspect;
  out[5] = cotangent;
  // With near 1 and far 3, out[10] = -2 and out[14] = -3, while out[11] = -1 (row 3, column 2)
  // sets w to -z. Eye z = -1 then maps to clip z -1 with w 1, and z = -3 maps to clip z 3 with w
  // 3, the two ends of NDC depth.
  out[10] = -(zFar + zNear) / deltaZ;
  out[11] = -1;
  out[14] = -2 * zNear * zFar / deltaZ;
  return true;
}

void Perspective(double fovyDegrees, double aspect, double zNear, double zFar) {
  TMatrixd m;
  if (PerspectiveMatrix(fovyDegrees, aspect, zNear, zFar, m)) gl::MultMatrixd(m.data());
}

bool Project(double objX, double objY, double objZ, const TMatrixd& model, const TMatrixd& proj,
             const std::array<int, 4>& viewport, double& winX, double& winY, double& winZ) {
  auto v = Transform(Transform({objX, objY, objZ, 1.0}, model), proj);
  if (v[3] == 0.0) return false;
  // Perspective divide, then NDC -1..1 to 0..1: NDC x 0 in viewport (0, 0, 800, 600) gives winX
  // 400.
  for (int i = 0; i < 3; ++i) v[i] = v[i] / v[3] * 0.5 + 0.5;
  winX = viewport[0] + v[0] * viewport[2];
  winY = viewport[1] + v[1] * viewport[3];
  winZ = v[2];
  return true;
}

bool UnProject(double winX, double winY, double winZ, const TMatrixd& model, const TMatrixd& proj,
               const std::array<int, 4>& viewport, double& objX, double& objY, double& objZ) {
  TMatrixd inverse;
  // Multiply(model, proj) is proj times model in OpenGL terms, the same order in which Project
  // applies them.
  if (!Invert(Multiply(model, proj), inverse)) return false;
  std::array<double, 4> v{(winX - viewport[0]) / viewport[2] * 2 - 1,
                          (winY - viewport[1]) / viewport[3] * 2 - 1, winZ * 2 - 1, 1.0};
  v = Transform(v, inverse);
  if (v[3] == 0.0) return false;
  objX = v[0] / v[3];
  objY = v[1] / v[3];
  objZ = v[2] / v[3];
  return true;
}

}  // namespace vesk::glu
