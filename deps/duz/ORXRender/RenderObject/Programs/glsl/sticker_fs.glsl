// Sticker projection: centred on -y of its orientation, FSParam.x by
// FSParam.y radians; transparent outside.
in vec3 stickerDirection;

void main() {
  vec3 p = stickerDirection;
  float a = atan(p.x, p.y);
  float b = atan(p.z, p.y);
  if (a < 0.0) a += 2.0 * PI;
  if (b < 0.0) b += 2.0 * PI;
  float u = (PI - a) / FSParam[0].x + 0.5;
  float v = (PI - b) / FSParam[0].y + 0.5;
  if (u < 0.0 || u > 1.0 || v < 0.0 || v > 1.0) {
    fragColor = vec4(1.0, 1.0, 1.0, 0.0);
    return;
  }
  fragColor = texture(tex, vec2(u, v));
}
