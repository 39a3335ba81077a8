#pragma once
// The three utility-library routines the engine uses, as our own maths:
// matrices are 16 doubles in OpenGL's order, viewports x, y, width, height.
#include <array>

namespace vesk::glu {

using TMatrixd = std::array<double, 16>;

// The perspective matrix; false (matrix untouched) when the near and far
// planes coincide, the angle's sine is 0 or the aspect is 0.
bool PerspectiveMatrix(double fovyDegrees, double aspect, double zNear, double zFar, TMatrixd& out);
// Multiplies OpenGL's current matrix by PerspectiveMatrix; nothing on a degenerate input.
void Perspective(double fovyDegrees, double aspect, double zNear, double zFar);

// Object to window coordinates; false when the clip-space w is 0.
bool Project(double objX, double objY, double objZ, const TMatrixd& model, const TMatrixd& proj,
             const std::array<int, 4>& viewport, double& winX, double& winY, double& winZ);
// Window to object coordinates; false when model * proj has no inverse or w is 0.
bool UnProject(double winX, double winY, double winZ, const TMatrixd& model, const TMatrixd& proj,
               const std::array<int, 4>& viewport, double& objX, double& objY, double& objZ);

// a then b (the product OpenGL forms as b * a), and its inverse.
TMatrixd Multiply(const TMatrixd& a, const TMatrixd& b);
bool Invert(const TMatrixd& m, TMatrixd& out);

}  // namespace vesk::glu
