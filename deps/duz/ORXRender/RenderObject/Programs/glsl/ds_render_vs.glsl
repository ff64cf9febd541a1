// Map-driven render programs: every map look-up per vertex (level 0).
// VSParam [0..3] MVP, [8].xy map size, [8].z colour-adjust switch (1 on).
out vec2 mapCoord;
out vec2 lensCoord0;
out vec2 lensCoord1;
out vec3 fusion0;
out vec3 fusion1;
out vec2 brightness;

void main() {
  gl_Position = mat4(VSParam[0], VSParam[1], VSParam[2], VSParam[3]) * position;
  vec2 size = VSParam[8].xy;
  mapCoord = mapAddress(vec2(texcoord0.x + 0.5, texcoord0.y), size);
  fusion0 = tex2DBiLinear(leftFusionMap, mapCoord, size).rgb;
  fusion1 = tex2DBiLinear(rightFusionMap, mapCoord, size).rgb;
  vec4 lens = tex2DBiLinear(leftUVLookupMap, mapCoord, size);
  lensCoord0 = lens.xy;
  lensCoord1 = lens.zw;
  brightness = vec2(1.0);
  if (VSParam[8].z == 1.0) {
    brightness = vec2(tex2DBiLinear(colorAdjustMap, lens.xy, size).r, tex2DBiLinear(colorAdjustMap, lens.zw, size).r);
  }
}
