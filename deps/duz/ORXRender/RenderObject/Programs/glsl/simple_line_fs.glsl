// Every pixel gets FSParams.
void main() {
  fragColor = FSParams[0];
}
