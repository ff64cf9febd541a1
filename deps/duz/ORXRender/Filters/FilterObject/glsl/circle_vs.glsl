// A disc of radius [5].w placed by the matrix [0..3]; it samples the disc of
// radius [5].z (input pixels) around [5].xy; [4] = (1/W, 0, 0, 1/H).
out vec2 texcoord;

void main() {
  vec4 p = vec4(position.x * VSParams[5].w, position.y * VSParams[5].w, position.z, 1.0);
  gl_Position = mat4(VSParams[0], VSParams[1], VSParams[2], VSParams[3]) * p;
  texcoord = VSParams[5].xy + (VSParams[4].xy * 2.0 * texcoord0.x) * VSParams[5].z +
             (VSParams[4].zw * 2.0 * texcoord0.y) * VSParams[5].z;
}
