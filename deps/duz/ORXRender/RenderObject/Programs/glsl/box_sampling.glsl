// Box sampling of an image over boxSize source texels around coord.
// A box of at most 2 x 2 texels, or one whose weights add up to nearly
// nothing, takes the single filtered fetch at coord.

// Per-texel form: every covered texel is fetched at its centre; a texel
// that starts below the box's start counts with the part of it inside.
vec4 boxSampling(sampler2D tex, vec2 coord, vec2 textureSize, vec2 boxSize) {
  if (boxSize.x <= 2.0 && boxSize.y <= 2.0) return texture(tex, coord);
  vec2 centre = coord * textureSize;
  vec2 start = centre - boxSize * 0.5;
  vec2 end = centre + boxSize * 0.5;
  vec4 sum = vec4(0.0);
  float total = 0.0;
  for (float y = floor(start.y); y < ceil(end.y); y += 1.0) {
    float wy = y < start.y ? 1.0 - (start.y - y) : 1.0;
    for (float x = floor(start.x); x < ceil(end.x); x += 1.0) {
      float wx = x < start.x ? 1.0 - (start.x - x) : 1.0;
      float w = wx * wy;
      sum += w * texture(tex, (vec2(x, y) + 0.5) / textureSize);
      total += w;
    }
  }
  if (total <= 0.001) return texture(tex, coord);
  return sum / total;
}

// Stride-2 form: segments of up to two texels per axis, each fetched at its
// midpoint so that the linear filter averages up to 2 x 2 texels at once; a
// segment weighs its covered length.
vec4 boxSamplingStride2(sampler2D tex, vec2 coord, vec2 textureSize, vec2 boxSize) {
  if (boxSize.x <= 2.0 && boxSize.y <= 2.0) return texture(tex, coord);
  vec2 centre = coord * textureSize;
  vec2 start = centre - boxSize * 0.5;
  vec2 end = centre + boxSize * 0.5;
  vec4 sum = vec4(0.0);
  float total = 0.0;
  for (float y = floor(start.y); y < ceil(end.y); y += 2.0) {
    float y0 = max(y, start.y);
    float y1 = min(y + 2.0, end.y);
    float my = 0.5 * (y0 + y1);
    for (float x = floor(start.x); x < ceil(end.x); x += 2.0) {
      float x0 = max(x, start.x);
      float x1 = min(x + 2.0, end.x);
      float w = (x1 - x0) * (y1 - y0);
      sum += w * texture(tex, vec2(0.5 * (x0 + x1), my) / textureSize);
      total += w;
      if (x1 >= end.x) break;
    }
    if (y1 >= end.y) break;
  }
  if (total <= 0.001) return texture(tex, coord);
  return sum / total;
}
