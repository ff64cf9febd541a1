// Plane programs: VSParam [0..3] MVP, [4..7] texture-coordinate transform.
out vec2 planeCoord;

void main() {
  gl_Position = mat4(VSParam[0], VSParam[1], VSParam[2], VSParam[3]) * position;
  planeCoord = (mat4(VSParam[4], VSParam[5], VSParam[6], VSParam[7]) * vec4(texcoord0, 0.0, 1.0)).xy;
}
