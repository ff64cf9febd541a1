void main() {
  vec3 c = texture(inputTexture, texcoord).rgb;
  float y = dot(c, vec3(0.2125, 0.7154, 0.0721));
  fragColor = vec4(y, y, y, 1.0);
}
