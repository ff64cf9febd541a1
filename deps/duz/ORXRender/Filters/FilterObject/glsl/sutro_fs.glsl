void main() {
  vec3 c = texture(inputTexture, texcoord).rgb;
  c = vignetteLookup(inputVignetteTexture, c, centreDistance(texcoord));
  float m = dot(kLumaWeights, c) - 0.03058;
  c = c + 0.32 * (vec3(0.1019 + m, m, m) - c);
  vec3 metal = texture(inputMetalTexture, texcoord).rgb;
  c = softLightLookup(inputSoftLightTexture, c, metal);
  fragColor = vec4(threeRowLookup(inputLookupTexture, c), 1.0);
}
