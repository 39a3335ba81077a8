// The shadow map keeps depth only; the colour is never read.
void main() { gl_FragColor = vec4(1.0); }
