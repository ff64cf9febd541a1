// RGB to the interleaved UV plane: FSParam [0] the U coefficients and
// offset, [1] the V ones; (U, V) of the first sample, then of the second.
in vec2 uv0;
in vec2 uv2;

vec2 chroma(vec2 c) {
  vec3 rgb = texture(tex, c).rgb;
  return vec2(dot(rgb, FSParam[0].xyz) + FSParam[0].w, dot(rgb, FSParam[1].xyz) + FSParam[1].w);
}

void main() { fragColor = vec4(chroma(uv0), chroma(uv2)); }
