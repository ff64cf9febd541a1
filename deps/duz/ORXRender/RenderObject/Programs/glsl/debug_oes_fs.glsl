// The external image at FSParams.xy for every pixel.
void main() {
  fragColor = texture(samplerImage, FSParams[0].xy);
}
