// Remap: the map (size FSParams.xy) holds the source coordinate of each
// output position.
in vec2 uv;

void main() {
  vec2 size = FSParams[0].xy;
  vec2 st = tex2DBiLinear(map, (uv * (size - 1.0) + 0.5) / size, size).xy;
  fragColor = texture(tex, st);
}
