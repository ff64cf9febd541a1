void main() {
  vec3 c = texture(inputTexture, texcoord).rgb;
  fragColor = vec4(threeRowLookup(inputLookupTexture, c), 1.0);
}
