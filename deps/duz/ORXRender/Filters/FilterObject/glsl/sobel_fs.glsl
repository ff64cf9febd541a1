// The Sobel magnitude of the grey image's red channel times FSParam[0].x:
// bright edges on black, or (SKETCH) dark edges on white.
in vec2 texcoord;
in vec2 leftTexcoord;
in vec2 rightTexcoord;
in vec2 topTexcoord;
in vec2 bottomTexcoord;
in vec2 topLeftTexcoord;
in vec2 topRightTexcoord;
in vec2 bottomLeftTexcoord;
in vec2 bottomRightTexcoord;

void main() {
  float tl = texture(inputTexture, topLeftTexcoord).r;
  float t = texture(inputTexture, topTexcoord).r;
  float tr = texture(inputTexture, topRightTexcoord).r;
  float l = texture(inputTexture, leftTexcoord).r;
  float r = texture(inputTexture, rightTexcoord).r;
  float bl = texture(inputTexture, bottomLeftTexcoord).r;
  float b = texture(inputTexture, bottomTexcoord).r;
  float br = texture(inputTexture, bottomRightTexcoord).r;
  float h = -tl - 2.0 * t - tr + bl + 2.0 * b + br;
  float v = -bl - 2.0 * l - tl + br + 2.0 * r + tr;
  float e = sqrt(h * h + v * v) * FSParam[0].x;
#ifdef SKETCH
  e = 1.0 - e;
#endif
  fragColor = vec4(e, e, e, 1.0);
}
