// Drawn once per light. The first light draws with blending off and gets the
// ambient colour in ambientLightFactor; each further light is added on top
// with ambientLightFactor zero. shadowTex0 is the light's depth texture on
// unit 0, compared in the lookup: 1 lit, 0 in shadow. The light also sets
// normalFactor0, lightPos0, lightDirection0 and lightSetup0 for shaders that
// want them.
uniform sampler2DShadow shadowTex0;
uniform vec3 ambientLightFactor;
varying vec4 shadowCoord;
varying vec3 normal;
varying vec3 eyePosition;
void main() {
  vec3 l = normalize(gl_LightSource[0].position.xyz - eyePosition);
  float d = max(dot(normalize(normal), l), 0.0);
  float lit = shadow2DProj(shadowTex0, shadowCoord).r;
  gl_FragColor = vec4(gl_Color.rgb * (ambientLightFactor + 0.7 * d * lit), 1.0);
}
