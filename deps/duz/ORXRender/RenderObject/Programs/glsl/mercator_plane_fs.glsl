// The rotated panorama (FSParam [0..3]) as a Mercator map reaching the
// ordinate FSParam[4].x at its top and bottom.
in vec2 planeCoord;

void main() {
  float y = (planeCoord.y - 0.5) * 2.0 * FSParam[4].x;
  float phi = PI * 0.5 - atan(sinh(y));
  mat4 R = mat4(FSParam[0], FSParam[1], FSParam[2], FSParam[3]);
  fragColor = sample_samplerImage(rotatedPanoramaCoord(R, phi, 2.0 * PI * planeCoord.x));
}
