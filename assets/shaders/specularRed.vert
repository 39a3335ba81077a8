// Placeholder "specularRed" vertex program; the preview's own program replaces it.
#version 120
void main() {
  gl_TexCoord[0] = gl_MultiTexCoord0;
  gl_Position = ftransform();
}
