// The current frame mixed into the previous output by FSParams[0].x.
in vec2 texcoord;

void main() {
  vec4 current = texture(currentFrameTexture, texcoord);
  vec4 previous = texture(previousFrameTexture, texcoord);
  fragColor = vec4(mix(previous.rgb, current.rgb, FSParams[0].x), current.a);
}
