// Position and colour only: the depth and ambient passes.
void main() {
  gl_FrontColor = gl_Color;
  gl_Position = ftransform();
}
