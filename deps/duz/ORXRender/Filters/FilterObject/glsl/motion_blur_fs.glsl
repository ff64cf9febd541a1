// The current frame mixed over the accumulated one by FSParams[0].x: 1 the
// current frame, 0 the accumulated one (alpha included), otherwise the
// current alpha.
in vec2 texcoord;

void main() {
  vec4 current = texture(inputTexture, texcoord);
  vec4 accumulated = texture(inputBackgroundTexture, texcoord);
  float x = FSParams[0].x;
  if (x == 1.0) {
    fragColor = current;
  } else if (x == 0.0) {
    fragColor = accumulated;
  } else {
    fragColor = vec4(mix(accumulated.rgb, current.rgb, x), current.a);
  }
}
