// Helpers shared by the render, stitch and plane programs. TEX_FETCH is the
// plain fetch of the stage (level 0 in the vertex stage).

const float PI = 3.14159265358979;

// Bilinear look-up without the texture's own filter: the four texels around
// coord, interpolated along x, then along y.
vec4 tex2DBiLinear(sampler2D tex, vec2 coord, vec2 textureSize) {
  vec2 p = coord * textureSize;
  vec2 f = fract(p);
  vec2 i = p - f;
  vec2 w;
  if (f.x < 0.5) {
    i.x -= 1.0;
    w.x = 0.5 + f.x;
  } else {
    w.x = f.x - 0.5;
  }
  if (f.y < 0.5) {
    i.y -= 1.0;
    w.y = 0.5 + f.y;
  } else {
    w.y = f.y - 0.5;
  }
  vec2 texel = 1.0 / textureSize;
  vec2 base = (i + 0.5) / textureSize;
  vec4 a = TEX_FETCH(tex, base);
  vec4 b = TEX_FETCH(tex, base + vec2(texel.x, 0.0));
  vec4 c = TEX_FETCH(tex, base + vec2(0.0, texel.y));
  vec4 d = TEX_FETCH(tex, base + texel);
  return mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

// Viewing direction of colatitude phi (0 at +y) and longitude theta.
vec3 panoramaDirection(float phi, float theta) {
  return vec3(-sin(phi) * sin(theta), cos(phi), sin(phi) * cos(theta));
}

// The lens polynomial, angle in degrees.
float lensPolynomial(vec4 k, float k4, float a) {
  return k.x + a * (k.y + a * (k.z + a * (k.w + a * k4)));
}

// Fisheye texture coordinate of a direction in the lens frame (axis +z):
// k0..k3 in k, k4, the field of view in degrees, the image size and the
// circle (centre x, y, radius) in pixels. Directions beyond half the field
// of view land on the rim.
vec2 calTex(vec3 p, vec4 k, float k4, float fov, vec2 imageSize, vec3 circle) {
  float halfFov = fov * 0.5;
  float alpha = min(degrees(atan(length(p.xy), p.z)), halfFov);
  float beta = atan(p.y, p.x);
  float r = circle.z * lensPolynomial(k, k4, alpha) / lensPolynomial(k, k4, halfFov);
  return vec2((r * cos(beta) + circle.x) / imageSize.x, (r * sin(beta) + circle.y) / imageSize.y);
}

// Seam weight of the first lens (looking along -z) for an angle in degrees
// from -z and a blend width in degrees.
float seamWeightOfAngle(float angle, float blend) {
  return clamp((90.0 - angle + blend * 0.5) / blend, 0.0, 1.0);
}

float seamWeight(vec3 d, float blend) {
  float angle = degrees(acos(clamp(dot(normalize(d), vec3(0.0, 0.0, -1.0)), -1.0, 1.0)));
  return seamWeightOfAngle(angle, blend);
}

// The blend width towards the nadir, for the unit direction's y < 0: it
// narrows with (-y)^4 but never below 5 degrees.
float taperBlend(float y, float blend) {
  float y2 = y * y;
  return min(max((1.0 - y2 * y2) * blend, 5.0), blend);
}

// S-shaped easing of a weight in 0..1: 0.5 (2x)^5.2 up to 0.5, mirrored
// above (one power for both halves).
float sCurve(float x) {
  float eased = 0.5 * pow(2.0 * min(x, 1.0 - x), 5.2);
  return x <= 0.5 ? eased : 1.0 - eased;
}

// Fusion gain g on a colour: a gain of 1 keeps it.
vec3 fuse(vec3 c, vec3 g) {
  return clamp((c + 1.0) * g - 1.0, 0.0, 1.0);
}

// Map address of a panorama coordinate for a map of size s: rows 0 and 1
// land on the centres of the first and last rows.
vec2 mapAddress(vec2 uv, vec2 s) {
  return vec2(uv.x + 0.5 / s.x, (uv.y * (s.y - 1.0) + 0.5) / s.y);
}

// Input coordinate of the rotated panorama R for colatitude phi and
// longitude theta (the plane programs): the input holds the zenith at 0.
vec2 rotatedPanoramaCoord(mat4 R, float phi, float theta) {
  vec4 d = R * vec4(panoramaDirection(phi, theta), 1.0);
  float phiR = atan(length(d.xz), d.y);
  float thetaR = atan(-d.x, d.z);
  if (thetaR <= 0.0) thetaR += 2.0 * PI;
  return vec2(thetaR / (2.0 * PI), phiR / PI);
}
