// A 512 x 512 look-up image of 64 tiles (8 x 8) of 64 x 64: tile n holds
// blue level n, red along x and green along y. Blue between two levels mixes
// the two tiles; FSParam[0].x is the intensity.
in vec2 texcoord;

vec2 tilePosition(float k, vec3 c) {
  float row = floor(k / 8.0);
  float col = k - 8.0 * row;
  return vec2(0.125 * col + 1.0 / 1024.0 + (63.0 / 512.0) * c.r, 0.125 * row + 1.0 / 1024.0 + (63.0 / 512.0) * c.g);
}

void main() {
  vec4 c = texture(inputTexture, texcoord);
  float blue = c.b * 63.0;
  vec4 first = texture(inputLookupTexture, tilePosition(floor(blue), c.rgb));
  vec4 second = texture(inputLookupTexture, tilePosition(ceil(blue), c.rgb));
  vec4 looked = mix(first, second, fract(blue));
  fragColor = mix(c, vec4(looked.rgb, c.a), FSParam[0].x);
}
