// The frame over the background by the mask's alpha.
in vec2 texcoord;

void main() {
  float m = texture(inputMaskTexture, texcoord).a;
  fragColor = mix(texture(inputBackgroundTexture, texcoord), texture(inputTexture, texcoord), m);
}
