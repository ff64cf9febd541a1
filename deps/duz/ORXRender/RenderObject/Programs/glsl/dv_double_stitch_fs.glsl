// Double-lens stitch programs: one lens where the vertex weight is exactly 1
// or 0, the S-curve blend of both in the seam band.
// FSParam x first-lens mirror switch, y taper switch (one texture; two
// textures always taper), z blend width.
in vec4 direction;
in float vertexWeight;
in vec2 lensCoord0;
in vec2 lensCoord1;

void main() {
#ifdef TWO_TEXTURES
  bool taper = true;
#else
  bool taper = FSParam[0].y > 0.0;
#endif
  float blend = FSParam[0].z;
  vec2 t1 = lensCoord0;
  if (FSParam[0].x > 0.0) t1.x = 0.5 - t1.x;
#ifdef TWO_TEXTURES
#define SINGLE_ALPHA(c) (c)
#else
#define SINGLE_ALPHA(c) vec4((c).rgb, 1.0)
#endif
  // Each lens is fetched only where it contributes.
  vec4 c1 = vec4(0.0);
  vec4 c2 = vec4(0.0);
  if (vertexWeight != 0.0) c1 = sampleFirstLens(t1);
  if (vertexWeight != 1.0) c2 = sampleSecondLens(lensCoord1);
  if (vertexWeight == 1.0) {
    fragColor = SINGLE_ALPHA(c1);
  } else if (vertexWeight == 0.0) {
    fragColor = SINGLE_ALPHA(c2);
  } else {
    vec3 d = direction.xyz;
    float b = (taper && d.y < 0.0) ? taperBlend(normalize(d).y, blend) : blend;
    float w = sCurve(seamWeight(d, b));
    fragColor = vec4(mix(c2, c1, w).rgb, 1.0);
  }
}
