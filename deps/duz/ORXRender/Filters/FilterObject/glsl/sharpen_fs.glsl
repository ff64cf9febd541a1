// Sharpening against the four direct neighbours; FSParam[0].x the strength.
in vec2 texcoord;
in vec2 leftTexcoord;
in vec2 rightTexcoord;
in vec2 topTexcoord;
in vec2 bottomTexcoord;

void main() {
  vec4 centre = texture(inputTexture, texcoord);
  vec3 around = texture(inputTexture, leftTexcoord).rgb + texture(inputTexture, rightTexcoord).rgb +
                texture(inputTexture, topTexcoord).rgb + texture(inputTexture, bottomTexcoord).rgb;
  float s = FSParam[0].x;
  fragColor = vec4(centre.rgb * (1.0 + 4.0 * s) - s * around, centre.a);
}
