// Rounded corners of radius x inset by the margin y (pixels) in a viewport
// of z x w: the parts cut away become transparent white.
in vec2 texcoord;

void main() {
  float r = FSParams[0].x;
  float m = FSParams[0].y;
  vec2 size = FSParams[0].zw;
  vec2 p = texcoord * size;
  float lo = r + m;
  vec2 hi = size - vec2(r + m);
  vec2 centres[4] = vec2[4](vec2(lo, lo), vec2(lo, hi.y), vec2(hi.x, lo), hi);
  vec2 towards[4] = vec2[4](vec2(-1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, -1.0), vec2(1.0, 1.0));
  for (int i = 0; i < 4; i++) {
    vec2 d = p - centres[i];
    if (d.x * towards[i].x > 0.0 && d.y * towards[i].y > 0.0 && dot(d, d) > r * r) {
      fragColor = vec4(1.0, 1.0, 1.0, 0.0);
      return;
    }
  }
  if (p.x < m || p.x > size.x - m || p.y < m || p.y > size.y - m) {
    fragColor = vec4(1.0, 1.0, 1.0, 0.0);
    return;
  }
  fragColor = texture(inputTexture, texcoord);
}
