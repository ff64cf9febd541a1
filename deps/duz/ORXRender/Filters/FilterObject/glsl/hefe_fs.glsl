// The gradient image is bound but does not enter the output.
void main() {
  vec3 c = texture(inputTexture, texcoord).rgb;
  c = threeRowLookup(inputLookupTexture, c);
  vec3 metal = texture(inputMetalTexture, texcoord).rgb;
  fragColor = vec4(softLightLookup(inputSoftLightTexture, c, metal), 1.0);
}
