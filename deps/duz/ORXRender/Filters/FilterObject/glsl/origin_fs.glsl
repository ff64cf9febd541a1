// The plain copy, alpha included; FSParams[0].x > 0 replaces the alpha by
// FSParams[0].y.

void main() {
  vec4 c = texture(inputTexture, texcoord);
  if (FSParams[0].x > 0.0) c.a = FSParams[0].y;
  fragColor = c;
}
