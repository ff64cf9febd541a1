// Neighbour coordinates one texel step (VSParam[0].xy) apart; NINE_TAPS adds
// the diagonals.
out vec2 texcoord;
out vec2 leftTexcoord;
out vec2 rightTexcoord;
out vec2 topTexcoord;
out vec2 bottomTexcoord;
#ifdef NINE_TAPS
out vec2 topLeftTexcoord;
out vec2 topRightTexcoord;
out vec2 bottomLeftTexcoord;
out vec2 bottomRightTexcoord;
#endif

void main() {
  gl_Position = vec4(position, 1.0);
  vec2 dx = vec2(VSParam[0].x, 0.0);
  vec2 dy = vec2(0.0, VSParam[0].y);
  texcoord = texcoord0;
  leftTexcoord = texcoord0 - dx;
  rightTexcoord = texcoord0 + dx;
  topTexcoord = texcoord0 + dy;
  bottomTexcoord = texcoord0 - dy;
#ifdef NINE_TAPS
  topLeftTexcoord = topTexcoord - dx;
  topRightTexcoord = topTexcoord + dx;
  bottomLeftTexcoord = bottomTexcoord - dx;
  bottomRightTexcoord = bottomTexcoord + dx;
#endif
}
