// The cut-out of size [0].xy around [0].zw of a source of size [1].xy,
// stretched over the viewport of size [1].zw (all in pixels).
in vec2 texcoord;

void main() {
  vec2 size = FSParams[0].xy;
  vec2 centre = FSParams[0].zw;
  vec2 source = FSParams[1].xy;
  vec2 viewport = FSParams[1].zw;
  vec2 origin = (centre - size * 0.5) / source;
  fragColor = texture(inputTexture, texcoord * size / viewport + origin);
}
