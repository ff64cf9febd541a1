// Single-lens programs: black outside the lens's angle range
// [FSParam.x, FSParam.y] (radians from +z).
in vec4 direction;
in vec2 lensCoord0;

void main() {
  vec3 p = direction.xyz;
  float a = atan(sqrt(p.x * p.x + p.y * p.y), p.z);
  if (a > FSParam[0].y || a < FSParam[0].x) {
    fragColor = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  fragColor = sample_samplerImage(lensCoord0);
}
