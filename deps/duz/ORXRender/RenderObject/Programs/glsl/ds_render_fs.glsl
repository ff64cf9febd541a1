// Map-driven render programs: both lens samples, brightness and fusion
// gains, the weight from leftAlphaLookupMap (size FSParam.xy).
in vec2 mapCoord;
in vec2 lensCoord0;
in vec2 lensCoord1;
in vec3 fusion0;
in vec3 fusion1;
in vec2 brightness;

void main() {
  vec4 c1 = sampleFirstLens(lensCoord0);
  vec4 c2 = sampleSecondLens(lensCoord1);
  c1 *= brightness.x;
  c2 *= brightness.y;
  c1.rgb = fuse(c1.rgb, fusion0);
  c2.rgb = fuse(c2.rgb, fusion1);
  float w = tex2DBiLinear(leftAlphaLookupMap, mapCoord, FSParam[0].xy).r;
  fragColor = vec4(mix(c2, c1, w).rgb, 1.0);
}
