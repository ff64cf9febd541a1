void main() {
  vec3 c = texture(inputTexture, texcoord).rgb;
  c = rowLookup(inputLookupTexture, c, 0.1666666, 0.5, 0.8333333);
  c = rowMatrix(vec3(1.1402, -0.1174, -0.0228), vec3(-0.0598, 1.0826, -0.0228), vec3(-0.061, -0.1186, 1.1772), c);
  float l = dot(kLumaWeights, c);
  fragColor = vec4(softLightLookup(inputGradientTexture, c, vec3(l)), 1.0);
}
