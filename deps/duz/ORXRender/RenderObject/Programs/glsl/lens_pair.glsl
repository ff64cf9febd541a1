// The two lenses of a fisheye coordinate pair given in the combined image
// (0..1 across both lenses): one texture holds both, or (TWO_TEXTURES) each
// lens has its own texture and the coordinates are rescaled to it.
vec4 sampleFirstLens(vec2 t) {
#ifdef TWO_TEXTURES
  t.x *= 2.0;
#endif
  return sample_samplerImage(t);
}

vec4 sampleSecondLens(vec2 t) {
#ifdef TWO_TEXTURES
  return sample_samplerImageRight(vec2((t.x - 0.5) * 2.0, t.y));
#else
  return sample_samplerImage(t);
#endif
}
