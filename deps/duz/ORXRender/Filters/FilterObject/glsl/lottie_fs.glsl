// The transition between the in and the out picture: by the mask's alpha
// (mask mode), or with each picture moved by its transform, blurred, faded
// and placed on grey (transform mode). FSParams: see LottieFilter.h.
in vec2 texcoord;

const vec4 kBackground = vec4(0.7764706, 0.7764706, 0.7764706, 1.0);

bool covers(vec2 c, float fill) { return fill == 1.0 || (c.x >= 0.0 && c.x <= 1.0 && c.y >= 0.0 && c.y <= 1.0); }

vec2 moved(int first, vec2 t) {
  float r = FSParams[0].y / FSParams[0].x;
  vec4 p = mat4(FSParams[first], FSParams[first + 1], FSParams[first + 2], FSParams[first + 3]) *
           vec4(t.x - 0.5, (t.y - 0.5) * r, 0.0, 1.0);
  return vec2(p.x, p.y / r) + 0.5;
}

// bounds: min x, max x, min y, max y.
vec4 gaussian(sampler2D t, vec2 c, float blurriness, float direction, vec4 bounds) {
  int n = int(20.0 * blurriness / 100.0);
  vec2 step = direction == 2.0 ? vec2(3.0 / FSParams[0].x, 0.0) : vec2(0.0, 3.0 / FSParams[0].y);
  vec4 centre = texture(t, c);
  float sigma = float(n + 1) / 2.0;
  vec3 sum = vec3(0.0);
  float weights = 0.0;
  float alpha = centre.a;
  for (int i = 0; i <= 2 * n; i++) {
    float k = float(i - n);
    vec2 q = c + k * step;
    vec4 s = (q.x <= bounds.x || q.x >= bounds.y || q.y <= bounds.z || q.y >= bounds.w) ? centre : texture(t, q);
    float w = (1.0 / sigma) * exp(-k * k / (2.0 * sigma * sigma));
    sum += s.rgb * w;
    weights += w;
    alpha = s.a;
  }
  return vec4(sum / weights, alpha);
}

vec4 radial(sampler2D t, vec2 c, vec4 start, float amount, vec2 centre, float type, vec4 bounds) {
  int count = int(amount / 100.0 * 20.0);
  vec4 sum = start;
  vec2 d = c - centre;
  for (int j = 1; j <= count; j++) {
    vec2 q;
    if (type == 1.0) {
      float a = 0.01 * float(j);
      q = centre + vec2(d.x * cos(a) - d.y * sin(a), d.x * sin(a) + d.y * cos(a));
    } else {
      q = c + (length(d) > 0.0 ? normalize(d) : vec2(0.0)) * float(j) * 0.01 * 0.5;
    }
    if (q.x < bounds.x || q.x > bounds.y) q.x = c.x;
    if (q.y < bounds.z || q.y > bounds.w) q.y = c.y;
    sum += texture(t, q);
  }
  return sum / float(count + 1);
}

float ease(float t) { return t * t * t * t; }

void main() {
  vec4 inRect = vec4(FSParams[0].zw, FSParams[1].xy);
  vec4 outRect = vec4(FSParams[1].zw, FSParams[2].xy);
  if (FSParams[16].y == 1.0) {
    float a = texture(lottieMask, vec2(texcoord.x, 1.0 - texcoord.y)).a;
    fragColor = mix(texture(imageIn, texcoord), texture(imageOut, texcoord), a);
    return;
  }
  bool transformed = FSParams[15].w == 1.0;
  vec2 inC = transformed ? moved(3, texcoord) : texcoord;
  vec2 outC = transformed ? moved(8, texcoord) : texcoord;
  float inFill = FSParams[7].y;
  float outFill = FSParams[12].y;
  vec4 inColour;
  vec4 outColour;
  if (FSParams[16].x == 1.0) {
    vec4 inBounds = inFill == 1.0 ? vec4(-100.0, 100.0, -100.0, 100.0) : inRect;
    vec4 outBounds = outFill == 1.0 ? vec4(-100.0, 100.0, -100.0, 100.0) : outRect;
    inColour = gaussian(imageIn, inC, FSParams[12].z, FSParams[12].w, inBounds);
    inColour = radial(imageIn, inC, inColour, FSParams[13].x, FSParams[13].zw, FSParams[14].x, inRect);
    outColour = gaussian(imageOut, outC, FSParams[14].y, FSParams[14].z, outBounds);
    outColour = radial(imageOut, outC, outColour, FSParams[14].w, FSParams[15].xy, FSParams[15].z, outRect);
  } else {
    inColour = texture(imageIn, inC);
    outColour = texture(imageOut, outC);
  }
  float inOpacity = FSParams[7].x;
  float outOpacity = FSParams[12].x;
  bool inCovers = covers(inC, inFill);
  bool outCovers = covers(outC, outFill);
  vec4 colour = kBackground;
  if (inCovers && outCovers) {
    colour = mix(outColour, inColour, inOpacity);
    if (inFill != 1.0) {
      float x = inC.x;
      float y = inC.y;
      float mx = 0.9 + 0.1 * ease(texcoord.x);
      float my = 0.9 + 0.1 * ease(texcoord.y);
      float nx = 0.1 - 0.1 * ease(1.0 - texcoord.x);
      float ny = 0.1 - 0.1 * ease(1.0 - texcoord.y);
      if (x >= mx) {
        colour = x == mx ? outColour : mix(inColour, outColour, (x - mx) / (1.0 - mx));
      } else if (y >= my) {
        colour = y == my ? outColour : mix(inColour, outColour, (y - my) / (1.0 - my));
      } else if (x <= nx) {
        colour = x == nx ? outColour : mix(inColour, outColour, abs(x - nx) / nx);
      } else if (y <= ny) {
        colour = y == ny ? outColour : mix(inColour, outColour, abs(y - ny) / abs(ny));
      }
    }
  } else if (inCovers) {
    colour = mix(kBackground, inColour, inOpacity);
  } else if (outCovers) {
    colour = mix(kBackground, outColour, outOpacity);
  }
  fragColor = colour;
}
