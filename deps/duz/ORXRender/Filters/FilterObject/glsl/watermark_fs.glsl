// The watermark in the placement [0] = (top, bottom, left, right) in texture
// coordinates (edges inside; its first row at the top), mixed by its alpha;
// [1].x = 1 switches it off.
in vec2 texcoord;

void main() {
  vec4 c = texture(inputTexture, texcoord);
  float top = FSParams[0].x;
  float bottom = FSParams[0].y;
  float left = FSParams[0].z;
  float right = FSParams[0].w;
  if (FSParams[1].x == 1.0 || texcoord.x < left || texcoord.x > right || texcoord.y < bottom || texcoord.y > top) {
    fragColor = c;
    return;
  }
  vec4 w = texture(inputWatermarkTexture, vec2((texcoord.x - left) / (right - left), (top - texcoord.y) / (top - bottom)));
  fragColor = vec4(mix(c.rgb, w.rgb, w.a), c.a);
}
