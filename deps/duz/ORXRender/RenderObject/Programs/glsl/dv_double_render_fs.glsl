// Double-lens render programs: the two lenses blended across the seam.
// One texture: FSParam x taper switch, y blackout switch, z blend width.
// Two textures: FSParam x taper switch, y blend width.
in vec4 direction;
in vec2 lensCoord0;
in vec2 lensCoord1;

void main() {
  bool taper = FSParam[0].x > 0.0;
#ifdef TWO_TEXTURES
  float blend = FSParam[0].y;
#else
  bool blackout = FSParam[0].y > 0.0;
  float blend = FSParam[0].z;
#endif
  vec3 p = direction.xyz;
  float w;
  if (p.y > 0.0) {
    w = seamWeight(p, blend);
  } else if (taper) {
    w = seamWeight(p, taperBlend(normalize(p).y, blend));
  } else {
    w = seamWeightOfAngle(abs(degrees(atan(p.x, -p.z))), blend);
  }
  w = sCurve(clamp(w, 0.0, 1.0));
#ifdef TWO_TEXTURES
  vec4 c1 = sample_samplerImage(lensCoord0);
  vec4 c2 = sample_samplerImageRight(lensCoord1);
#else
  // Only a lens with a weight here is read: lens 0 where w > 0, lens 1 where
  // w < 1, both only inside the seam's band. A SIMD rasteriser runs a loop
  // tested at its end as often as its busiest pixel needs, so a block of
  // pixels that all see one lens reads one image, not two; a lens left out
  // adds nothing to the mix (its weight is 0).
  vec4 c1 = vec4(0.0);
  vec4 c2 = vec4(0.0);
  int lens = w > 0.0 ? 0 : 1;
  int last = w < 1.0 ? 1 : 0;
  do {
    vec2 t = lens == 0 ? lensCoord0 : lensCoord1;
    vec4 c = sample_samplerImage(t);
    if (blackout && (t.y < 0.0 || t.y > 1.0)) c = vec4(0.0, 0.0, 0.0, 1.0);
    if (lens == 0) {
      c1 = c;
    } else {
      c2 = c;
    }
    lens++;
  } while (lens <= last);
#endif
  fragColor = vec4(mix(c2, c1, w).rgb, 1.0);
}
