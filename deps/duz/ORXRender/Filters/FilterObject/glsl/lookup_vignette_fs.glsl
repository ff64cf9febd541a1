void main() {
  vec3 c = texture(inputTexture, texcoord).rgb;
  c = threeRowLookup(inputLookupTexture, c);
  c = vignetteLookup(inputVignetteTexture, c, centreDistance(texcoord));
  fragColor = vec4(c, 1.0);
}
