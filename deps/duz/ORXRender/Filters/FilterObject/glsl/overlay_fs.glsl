// The overlay over the frame by the overlay's alpha; the frame's alpha stays.
in vec2 texcoord;

void main() {
  vec4 frame = texture(inputTexture, texcoord);
  vec4 overlay = texture(inputOverlayTexture, texcoord);
  fragColor = vec4(mix(frame.rgb, overlay.rgb, overlay.a), frame.a);
}
