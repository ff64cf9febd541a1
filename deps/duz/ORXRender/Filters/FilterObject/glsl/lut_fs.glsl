// A 3-D colour table blended with the input by FSParams[0].x. The lattice
// point i of an axis of N points answers the input i / (N - 1): the table is
// sampled at c (N - 1) / N + 0.5 / N.
in vec2 texcoord;

void main() {
  vec4 o = texture(inputTexture, texcoord);
  vec3 n = vec3(textureSize(lutTexture, 0));
  vec3 l = texture(lutTexture, o.rgb * (n - 1.0) / n + 0.5 / n).rgb;
  float x = FSParams[0].x;
  fragColor = vec4(l, o.a) * x + o * (1.0 - x);
}
