void main() {
  vec3 c = texture(inputTexture, texcoord).rgb;
  vec3 blowout = texture(inputBlowoutTexture, texcoord).rgb;
  c = softLightLookup(inputOverlayTexture, c, blowout);
  fragColor = vec4(threeRowLookup(inputLookupTexture, c), 1.0);
}
