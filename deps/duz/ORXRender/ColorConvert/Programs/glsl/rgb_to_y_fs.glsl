// RGB to the Y plane: FSParam [0].xyz the Y coefficients, [0].w the offset;
// channel i holds the luma of sample i.
in vec2 uv0;
in vec2 uv1;
in vec2 uv2;
in vec2 uv3;

float luma(vec2 c) { return dot(texture(tex, c).rgb, FSParam[0].xyz) + FSParam[0].w; }

void main() { fragColor = vec4(luma(uv0), luma(uv1), luma(uv2), luma(uv3)); }
