// A textured quad with box filtering.
in vec2 planeCoord;

void main() {
  fragColor = sample_samplerImage(planeCoord);
}
