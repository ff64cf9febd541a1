void main() {
  vec3 c = texture(inputTexture, texcoord).rgb;
  float y = dot(c, vec3(0.3, 0.6, 0.1));
  float k = texture(inputLookupTexture, vec2(y, 0.16666)).r;
  fragColor = vec4(k, k, k, 1.0);
}
