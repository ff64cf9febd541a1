// The rotated panorama (FSParam [0..3]) in equirectangular form.
in vec2 planeCoord;

void main() {
  mat4 R = mat4(FSParam[0], FSParam[1], FSParam[2], FSParam[3]);
  fragColor = sample_samplerImage(rotatedPanoramaCoord(R, (1.0 - planeCoord.y) * PI, 2.0 * PI * planeCoord.x));
}
