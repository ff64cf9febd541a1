// Box sampling of an image over boxSize source texels around coord.
// A box of at most 2 x 2 texels, or one whose weights add up to 0.001 or
// less, takes the single filtered fetch at coord. The weights' total is
// known before the loop (it is separable), so both cases run the same loop:
// its one pass is the single fetch when the box is small. A SIMD rasteriser
// runs every branch of a shader (and a loop's body once more with no pixel
// left); with one loop tested at its end it pays one fetch, not several.
// Boxes past the entry test cover at least one texel per axis, so every
// loop runs at least once.

// Per-texel form: every covered texel counts with its own weight; a texel
// that starts below the box's start counts with the part of it inside, the
// others whole. The texels are read two by two along each axis: one fetch
// through the linear filter at the point between two neighbours that their
// weights give (a : b puts it b / (a + b) of the way from the first centre
// to the second) returns their weighted mean, so a 2 x 2 block of texels
// takes one fetch and a box over 5 x 5 texels 9 rather than 25. The camera
// images are linearly filtered (the loaders and the conversion passes make
// them so); an odd texel at a box's end is fetched at its centre alone.
vec4 boxSampling(sampler2D tex, vec2 coord, vec2 textureSize, vec2 boxSize) {
  vec2 centre = coord * textureSize;
  vec2 start = centre - boxSize * 0.5;
  vec2 end = centre + boxSize * 0.5;
  vec2 first = floor(start);
  vec2 last = ceil(end);
  // Per axis: the covered texels, the first one less the part below start.
  vec2 count = last - first;
  vec2 axisTotal = max(count - (start - first), 0.0) * step(0.5, count);
  bool single = !(boxSize.x > 2.0 || boxSize.y > 2.0) || axisTotal.x * axisTotal.y <= 0.001;
  if (single) {
    first = vec2(0.0);
    last = vec2(1.0);
  }
  vec4 sum = vec4(0.0);
  float total = 0.0;
  float y = first.y;
  do {
    float wy0 = y < start.y ? 1.0 - (start.y - y) : 1.0;
    float wy1 = y + 1.0 < last.y ? 1.0 : 0.0;
    float x = first.x;
    do {
      float wx0 = x < start.x ? 1.0 - (start.x - x) : 1.0;
      float wx1 = x + 1.0 < last.x ? 1.0 : 0.0;
      vec2 at = vec2(x + 0.5 + wx1 / (wx0 + wx1), y + 0.5 + wy1 / (wy0 + wy1));
      float w = single ? 1.0 : (wx0 + wx1) * (wy0 + wy1);
      sum += w * texture(tex, single ? coord : at / textureSize);
      total += w;
      x += 2.0;
    } while (x < last.x);
    y += 2.0;
  } while (y < last.y);
  return sum / total;
}

// Stride-2 form: segments of up to two texels per axis, each fetched at its
// midpoint so that the linear filter averages up to 2 x 2 texels at once; a
// segment weighs its covered length (so the total is the box's area).
vec4 boxSamplingStride2(sampler2D tex, vec2 coord, vec2 textureSize, vec2 boxSize) {
  vec2 centre = coord * textureSize;
  vec2 start = centre - boxSize * 0.5;
  vec2 end = centre + boxSize * 0.5;
  vec2 first = floor(start);
  vec2 last = ceil(end);
  vec2 axisTotal = max(end - start, 0.0);
  bool single = !(boxSize.x > 2.0 || boxSize.y > 2.0) || axisTotal.x * axisTotal.y <= 0.001;
  if (single) {
    first = vec2(0.0);
    last = vec2(1.0);
  }
  vec4 sum = vec4(0.0);
  float total = 0.0;
  float y = first.y;
  do {
    float y0 = max(y, start.y);
    float y1 = min(y + 2.0, end.y);
    float x = first.x;
    do {
      float x0 = max(x, start.x);
      float x1 = min(x + 2.0, end.x);
      float w = single ? 1.0 : (x1 - x0) * (y1 - y0);
      sum += w * texture(tex, single ? coord : vec2(0.5 * (x0 + x1), 0.5 * (y0 + y1)) / textureSize);
      total += w;
      if (single || x1 >= end.x) break;
      x += 2.0;
    } while (x < last.x);
    if (single || y1 >= end.y) break;
    y += 2.0;
  } while (y < last.y);
  return sum / total;
}
