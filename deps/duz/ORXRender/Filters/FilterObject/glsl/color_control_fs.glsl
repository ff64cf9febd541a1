// Three colour matrices applied in turn: (A B C) colour, each matrix four
// vec4 columns of FSParams ([0..3], [4..7], [8..11]).
in vec2 texcoord;

mat4 columnsAt(int first) {
  return mat4(FSParams[first], FSParams[first + 1], FSParams[first + 2], FSParams[first + 3]);
}

void main() {
  vec4 c = texture(inputTexture, texcoord);
  fragColor = (columnsAt(0) * columnsAt(4) * columnsAt(8)) * c;
}
