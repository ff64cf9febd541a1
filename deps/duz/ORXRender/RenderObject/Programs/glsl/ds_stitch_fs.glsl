// Map-driven stitch programs: per pixel, the rotated panorama position
// (FSParam [0..3]), its maps (size FSParam[4].xy) and the blend of both
// lenses; FSParam[4].z colour-adjust switch (1 on).
in vec2 panoCoord;

void main() {
  vec3 d = panoramaDirection(PI * (1.0 - panoCoord.y), 2.0 * PI * panoCoord.x);
  mat4 R = mat4(FSParam[0], FSParam[1], FSParam[2], FSParam[3]);
  vec3 dp = normalize((R * vec4(d, 1.0)).xyz);
  float phi = acos(clamp(dp.y, -1.0, 1.0));
  float theta = atan(-dp.x, dp.z);
  if (theta <= 0.0) theta += 2.0 * PI;
  vec2 uv = clamp(vec2(theta / (2.0 * PI), phi / PI), 0.0, 1.0);
  vec2 size = FSParam[4].xy;
  vec2 mc = mapAddress(uv, size);
  vec3 g0 = tex2DBiLinear(leftFusionMap, mc, size).rgb;
  vec3 g1 = tex2DBiLinear(rightFusionMap, mc, size).rgb;
  vec4 lens = tex2DBiLinear(leftUVLookupMap, mc, size);
  float w = tex2DBiLinear(leftAlphaLookupMap, mc, size).r;
  vec4 c1 = sampleFirstLens(lens.xy);
  vec4 c2 = sampleSecondLens(lens.zw);
  if (FSParam[4].z == 1.0) {
    c1.rgb *= tex2DBiLinear(colorAdjustMap, lens.xy, size).r;
    c2.rgb *= tex2DBiLinear(colorAdjustMap, lens.zw, size).r;
  }
  c1.rgb = fuse(c1.rgb, g0);
  c2.rgb = fuse(c2.rgb, g1);
  fragColor = vec4(mix(c2, c1, w).rgb, 1.0);
}
