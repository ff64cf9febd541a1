void main() {
  vec3 c = texture(inputTexture, texcoord).rgb;
  c = middleRowLookup(inputCurvesTexture, c);
  float luma = dot(kLumaWeights, c);
  vec3 o = texture(inputOverlayTexture, vec2(luma, 0.5)).rgb;
  c = rowMatrix(vec3(1.2103, -0.1761, -0.0342), vec3(-0.0897, 1.1239, -0.0342), vec3(-0.091, -0.1774, 1.2658),
                0.5 * c + 0.5 * o);
  // The blowout and map rows come from the blue value before the vignette.
  float y0 = c.b;
  float d = centreDistance(texcoord);
  c = vignetteLookup(inputVigTexture, c, d);
  float t = smoothstep(0.0, 1.25, pow(d, 1.35) / 1.65);
  vec3 s = rowLookup(inputBlowoutTexture, c, y0, y0, y0);
  c = s + t * (c - s);
  fragColor = vec4(rowLookup(inputLookupTexture, c, y0, y0, y0), 1.0);
}
