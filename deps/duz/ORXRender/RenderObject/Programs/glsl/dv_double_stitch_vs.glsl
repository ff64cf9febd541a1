// Double-lens stitch programs: per vertex of the target grid, the direction,
// the seam weight and both lenses' coordinates.
out vec4 direction;
out float vertexWeight;
out vec2 lensCoord0;
out vec2 lensCoord1;

void main() {
  gl_Position = mat4(VSParam[20], VSParam[21], VSParam[22], VSParam[23]) * vec4(position, 1.0);
  vec3 d = panoramaDirection(PI * (1.0 - texcoord0.y), 2.0 * PI * texcoord0.x);
  mat3 S = mat3(instance0, instance1, instance2);
  mat3 A = mat3(mat4(VSParam[8], VSParam[9], VSParam[10], VSParam[11]));
  mat3 B = mat3(mat4(VSParam[12], VSParam[13], VSParam[14], VSParam[15]));
  vec3 dp = normalize(inverse(A * S) * B * d);
  direction = vec4(dp, 1.0);
  vertexWeight = seamWeight(dp, VSParam[17].z);
  mat3 L1 = mat3(mat4(VSParam[0], VSParam[1], VSParam[2], VSParam[3]));
  mat3 L2 = mat3(mat4(VSParam[4], VSParam[5], VSParam[6], VSParam[7]));
  vec2 imageSize = vec2(VSParam[17].w, VSParam[18].x);
  lensCoord0 = calTex(L1 * dp, VSParam[16], VSParam[17].x, VSParam[17].y, imageSize, VSParam[18].yzw);
  lensCoord1 = calTex(L2 * dp, VSParam[16], VSParam[17].x, VSParam[17].y, imageSize, VSParam[19].xyz);
}
