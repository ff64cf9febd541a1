// Sticker projection: VSParam [0..3] MVP, [4..7] the sticker's orientation.
out vec3 stickerDirection;

void main() {
  gl_Position = mat4(VSParam[0], VSParam[1], VSParam[2], VSParam[3]) * vec4(position.x, -position.y, position.z, 1.0);
  float phi = texcoord0.y * PI;
  float theta = 2.0 * PI * texcoord0.x + PI * 0.5;
  vec3 d = vec3(sin(phi) * cos(theta), cos(phi), sin(phi) * sin(theta));
  stickerDirection = (mat4(VSParam[4], VSParam[5], VSParam[6], VSParam[7]) * vec4(d, 1.0)).xyz;
}
