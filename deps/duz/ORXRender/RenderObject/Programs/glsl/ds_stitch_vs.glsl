// Map-driven stitch programs: the target grid through VSParam [4..7].
out vec2 panoCoord;

void main() {
  gl_Position = mat4(VSParam[4], VSParam[5], VSParam[6], VSParam[7]) * vec4(position, 1.0);
  panoCoord = texcoord0;
}
