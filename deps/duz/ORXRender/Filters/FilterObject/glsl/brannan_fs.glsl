void main() {
  vec3 c = texture(inputTexture, texcoord).rgb;
  c = middleRowLookup(inputProcessTexture, c);
  vec3 m = rowMatrix(vec3(1.10515, -0.08805, -0.0171), vec3(-0.04485, 1.06195, -0.0171), vec3(-0.046, -0.0892, 1.1329),
                     c);
  vec3 s = middleRowLookup(inputBlowoutTexture, m);
  float t = smoothstep(0.0, 1.0, centreDistance(texcoord));
  c = s + t * (m - s);
  c = middleRowLookup(inputContrastTexture, c);
  float l = dot(kLumaWeights, c);
  c = 0.5 * texture(inputLumaTexture, vec2(l, 0.5)).rgb + 0.5 * c;
  fragColor = vec4(middleRowLookup(inputScreenTexture, c), 1.0);
}
