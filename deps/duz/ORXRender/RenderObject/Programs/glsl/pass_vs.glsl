// Positions pass unchanged.
void main() {
  gl_Position = position;
}
