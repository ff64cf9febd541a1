// ScaleDown: the average of 5 x 5 fetches of the input panorama per output
// pixel. FSParam x, y input size; z, w output size (pixels).
in vec2 uv;

void main() {
  int panoW = int(FSParam[0].x);
  int panoH = int(FSParam[0].y);
  int outW = int(FSParam[0].z);
  int outH = int(FSParam[0].w);
  float s = float(panoW) / float(outW * 5);
  int sW = int(float(panoW) / s);
  int sH = int(float(panoH) / s);
  vec3 sum = vec3(0.0);
  for (int i = 0; i < 5; i++) {
    for (int j = 0; j < 5; j++) {
      vec2 c = vec2(uv.x + float(i) / float(sW) - 0.5 / float(outW) + 0.5 / float(panoW),
                    uv.y + float(j) / float(sH) - 0.5 / float(outH) + 0.5 / float(panoH));
      sum += texture(inputImage, c).rgb;
    }
  }
  fragColor = vec4(sum / 25.0, 1.0);
}
