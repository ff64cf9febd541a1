// Dynamic-vertex render programs: a sphere mesh whose vertices carry their
// fisheye coordinates, each vertex turned by its own orientation S.
out vec4 direction;
out vec2 lensCoord0;
#ifdef DOUBLE_LENS
out vec2 lensCoord1;
#endif

void main() {
  mat3 S = mat3(instance0, instance1, instance2);
  mat4 mvp = mat4(VSParam[0], VSParam[1], VSParam[2], VSParam[3]);
  gl_Position = mvp * vec4(S * position.xyz, position.w);
  direction = position;
  lensCoord0 = texcoord0;
#ifdef DOUBLE_LENS
  lensCoord1 = texcoord1;
#endif
}
