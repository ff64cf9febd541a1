// 3 x 3 sharpening: FSParams[0].x the strength, .yz the texel step.
in vec2 textureCoordinate;

void main() {
  vec4 centre = texture(inputTexture, textureCoordinate);
  vec2 step = FSParams[0].yz;
  vec3 neighbours = vec3(0.0);
  for (int j = -1; j <= 1; j++) {
    for (int i = -1; i <= 1; i++) {
      if (i == 0 && j == 0) continue;
      neighbours += texture(inputTexture, textureCoordinate + vec2(float(i), float(j)) * step).rgb;
    }
  }
  vec3 f = 9.0 * centre.rgb - neighbours;
  fragColor = vec4(centre.rgb + FSParams[0].x * (f - centre.rgb), centre.a);
}
