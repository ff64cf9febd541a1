// Single-lens stitch program: each vertex of the target grid looks up its
// panorama direction in the lens (lens values in VSParam, see the table).
out vec4 direction;
out vec2 lensCoord0;

void main() {
  gl_Position = mat4(VSParam[16], VSParam[17], VSParam[18], VSParam[19]) * position;
  float phi = PI * (1.0 - texcoord0.y);
  float theta = texcoord0.x * VSParam[7].x + VSParam[7].y;
  vec3 d = panoramaDirection(phi, theta);
  mat3 S = VSParam[20].x == 1.0 ? mat3(instance0, instance1, instance2)
                                : mat3(mat4(VSParam[8], VSParam[9], VSParam[10], VSParam[11]));
  mat3 A = mat3(mat4(VSParam[12], VSParam[13], VSParam[14], VSParam[15]));
  vec3 dp = inverse(A * S) * d;
  direction = vec4(dp, 1.0);
  mat3 L = mat3(mat4(VSParam[0], VSParam[1], VSParam[2], VSParam[3]));
  lensCoord0 = calTex(L * dp, VSParam[4], VSParam[5].x, VSParam[5].y, vec2(VSParam[5].w, VSParam[6].x),
                      VSParam[6].yzw);
}
