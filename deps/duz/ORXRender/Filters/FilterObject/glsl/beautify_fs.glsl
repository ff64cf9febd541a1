// Skin smoothing: a high pass of the green channel against a blur of 21
// taps, sharpened five times, lightens and softens the colour by its own
// brightness, then a saturation step. HUE_EXP, CHANNEL_EXP, SOFT_MIX and
// SATURATION_MIX are the level's constants. Powers of values below 0 (left
// open by the arithmetic) are taken at 0.

const vec2 kStep = vec2(2.0 / 720.0, 2.0 / 1280.0);

float green(float i, float j) { return texture(inputTexture, texcoord + vec2(i, j) * kStep).g; }

void main() {
  vec3 c = texture(inputTexture, texcoord).rgb;
  float ringA = green(0.0, -10.0) + green(5.0, -8.0) + green(8.0, -5.0) + green(10.0, 0.0) + green(8.0, 5.0) +
                green(5.0, 8.0) + green(0.0, 10.0) + green(-5.0, 8.0) + green(-8.0, 5.0) + green(-10.0, 0.0) +
                green(-8.0, -5.0) + green(-5.0, -8.0);
  float ringB = green(0.0, -6.0) + green(-4.0, -4.0) + green(-6.0, 0.0) + green(-4.0, 4.0) + green(0.0, 6.0) +
                green(4.0, 4.0) + green(6.0, 0.0) + green(4.0, -4.0);
  float blurred = (22.0 * green(0.0, 0.0) + ringA + 2.0 * ringB) / 50.0;
  float h = c.g - blurred + 0.5;
  for (int i = 0; i < 5; i++) {
    h = h <= 0.5 ? 2.0 * h * h : 1.0 - 2.0 * (1.0 - h) * (1.0 - h);
  }
  float a = 1.03;
  vec3 s = a * c - h * (a - 1.0);
  float hue = dot(vec3(0.299, 0.587, 0.114), s);
  float p = pow(max(hue, 0.0), HUE_EXP);
  a = 1.0 + 0.1 * p;
  s = a * c - h * (a - 1.0);
  s = clamp(pow(max(s, vec3(0.0)), vec3(CHANNEL_EXP)), 0.0, 1.0);
  vec3 screen = 1.0 - (1.0 - s) * (1.0 - c);
  vec3 lighten = max(s, c);
  vec3 soft = 2.0 * c * s + c * c - 2.0 * c * c * s;
  vec3 o = mix(c, screen, p);
  o = mix(o, lighten, p);
  o = mix(o, soft, SOFT_MIX);
  vec3 q = rowMatrix(vec3(1.1102, -0.0598, -0.061), vec3(-0.0774, 1.0826, -0.1186), vec3(-0.0228, -0.0228, 1.1772),
                     o);
  fragColor = vec4(mix(o, q, SATURATION_MIX), 1.0);
}
