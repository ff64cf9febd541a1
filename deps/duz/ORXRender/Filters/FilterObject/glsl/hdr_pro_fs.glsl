// Slicing of a learned bilateral grid. The colour matrix (FSParams[0..3],
// columns) maps the input to the guide space; sixteen shifted ramps per
// channel (shifts [4..19], slopes [20..35]) make the guide colour, whose
// mix by [36].xyz plus [37].x is the grid depth. The three grid textures
// hold one row of the cell's 3 x 4 affine transform each.
in vec2 texcoord;

void main() {
  vec3 c = texture(inputTexture, texcoord).rgb;
  vec4 c1 = vec4(c, 1.0);
  mat4 m = mat4(FSParams[0], FSParams[1], FSParams[2], FSParams[3]);
  vec3 n = (m * c1).xyz;
  vec3 q = vec3(0.0);
  for (int i = 0; i < 16; i++) q += FSParams[20 + i].xyz * max(n - FSParams[4 + i].xyz, vec3(0.0));
  float t = dot(q, FSParams[36].xyz) + FSParams[37].x;
  vec3 at = vec3(texcoord, t);
  vec4 r = texture(redChannelTexture, at);
  vec4 g = texture(greenChannelTexture, at);
  vec4 b = texture(blueChannelTexture, at);
  fragColor = vec4(clamp(dot(c1, r), 0.0, 1.0), clamp(dot(c1, g), 0.0, 1.0), clamp(dot(c1, b), 0.0, 1.0), 1.0);
}
