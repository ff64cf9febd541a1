// Building blocks of the look programs. T(x, y) is a bilinear sample of an
// image at normalised coordinates; one component is taken per channel.
in vec2 texcoord;

const vec3 kLumaWeights = vec3(0.3, 0.59, 0.11);

// (x', y') = 2 (u, v) - 1; x'^2 + y'^2: 0 at the centre, 2 in the corners.
float centreDistance(vec2 uv) {
  vec2 p = 2.0 * uv - 1.0;
  return dot(p, p);
}

// One curve per channel in the rows r0, r1 and r2 of the image.
vec3 rowLookup(sampler2D t, vec3 c, float r0, float r1, float r2) {
  return vec3(texture(t, vec2(c.r, r0)).r, texture(t, vec2(c.g, r1)).g, texture(t, vec2(c.b, r2)).b);
}

vec3 threeRowLookup(sampler2D t, vec3 c) { return rowLookup(t, c, 0.16666, 0.5, 0.83333); }

vec3 middleRowLookup(sampler2D t, vec3 c) { return rowLookup(t, c, 0.5, 0.5, 0.5); }

// x = the second colour's channel, y = the channel's own value.
vec3 softLightLookup(sampler2D s, vec3 c, vec3 m) {
  return vec3(texture(s, vec2(m.r, c.r)).r, texture(s, vec2(m.g, c.g)).g, texture(s, vec2(m.b, c.b)).b);
}

// x = the centre distance, y = the channel's own value.
vec3 vignetteLookup(sampler2D t, vec3 c, float d) { return softLightLookup(t, c, vec3(d)); }

// Each output channel as the dot product of a row with the colour.
vec3 rowMatrix(vec3 r0, vec3 r1, vec3 r2, vec3 c) { return vec3(dot(r0, c), dot(r1, c), dot(r2, c)); }
