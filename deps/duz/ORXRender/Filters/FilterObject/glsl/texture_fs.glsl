in vec2 texcoord;

void main() { fragColor = texture(inputTexture, texcoord); }
