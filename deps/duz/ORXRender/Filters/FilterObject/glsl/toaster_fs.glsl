void main() {
  vec3 c = texture(inputTexture, texcoord).rgb;
  vec3 metal = texture(inputMetalTexture, texcoord).rgb;
  c = softLightLookup(inputSoftLightTexture, c, metal);
  c = rowLookup(inputCurvesTexture, c, 0.16666, 0.5, 0.833333);
  c = vignetteLookup(inputOverlayTexture, c, centreDistance(texcoord));
  c = rowLookup(inputColorShiftTexture, c, 0.16666, 0.5, 0.833333);
  fragColor = vec4(c, 1.0);
}
