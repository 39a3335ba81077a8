// Placeholder "outputMetallic" fragment program; the preview's own program replaces it.
#version 120
uniform sampler2D texture;
void main() {
  gl_FragColor = texture2D(texture, gl_TexCoord[0].st);
}
