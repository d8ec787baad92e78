#version 120
uniform vec4 colour;
uniform sampler2DRect image;
void main() {
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 4; i++) sum += texture2DRect(image, gl_FragCoord.xy + float(i));
  gl_FragColor = colour * gl_Color + sum * 0.25;
}
