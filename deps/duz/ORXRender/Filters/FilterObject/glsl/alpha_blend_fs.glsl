// The frame over the background by the opacity FSParams[0].x.
in vec2 texcoord;

void main() {
  fragColor = mix(texture(inputBackgroundTexture, texcoord), texture(inputTexture, texcoord), FSParams[0].x);
}
