#version 120
// Interference of moving waves, coloured by a cosine palette. Edit and save:
// the example rebuilds the program and shows it at once.
uniform float time;
uniform vec2 resolution;
uniform vec2 mouse;

vec3 palette(float t) {
  return 0.5 + 0.5 * cos(6.28318 * (t + vec3(0.0, 0.33, 0.67)));
}

void main() {
  vec2 p = (gl_FragCoord.xy - 0.5 * resolution) / resolution.y;
  vec2 m = (mouse - 0.5 * resolution) / resolution.y;
  float v = sin(p.x * 10.0 + time);
  v += sin((p.y * 10.0 + time) * 0.5);
  v += sin(length(p - m) * 24.0 - time * 3.0);
  v += sin(length(p + vec2(sin(time * 0.3), cos(time * 0.4))) * 12.0);
  vec3 colour = palette(v * 0.25 + time * 0.05);
  // gl_Color tints: white for the background, darker for the rings.
  gl_FragColor = vec4(colour * gl_Color.rgb, 1.0);
}
