// Drawn when no light reaches the pass: the level's ambient colour (its
// settings plus the lights' ambient parts) arrives as ambientLightFactor.
uniform vec3 ambientLightFactor;
void main() { gl_FragColor = vec4(gl_Color.rgb * ambientLightFactor, 1.0); }
