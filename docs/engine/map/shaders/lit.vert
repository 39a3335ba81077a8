// One light: gl_LightSource[0] is the light being drawn (in eye space). A
// spot light binds its depth texture on unit 0 with eye-linear planes
// (gl_EyePlaneS..Q[0]) and the texture matrix that take an eye-space point
// to its shadow-map coordinates.
varying vec4 shadowCoord;
varying vec3 normal;
varying vec3 eyePosition;
void main() {
  vec4 eye = gl_ModelViewMatrix * gl_Vertex;
  eyePosition = eye.xyz;
  normal = gl_NormalMatrix * gl_Normal;
  shadowCoord = gl_TextureMatrix[0] * vec4(dot(eye, gl_EyePlaneS[0]), dot(eye, gl_EyePlaneT[0]),
                                           dot(eye, gl_EyePlaneR[0]), dot(eye, gl_EyePlaneQ[0]));
  gl_FrontColor = gl_Color;
  gl_Position = ftransform();
}
