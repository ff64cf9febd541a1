// The OpenCL C texts of the fusion back end, one per kernel (the session
// builds them into one program).
#pragma once

namespace rir::fusion_cl {

// The forward and inverse quarter-turn maps on the device's own grid:
// theta = pi y / (H - 1), phi = 2 pi x / (W - 1); each texel holds the source
// column and row (sampled later at their pixel centres).
constexpr const char kInitRotateMap[] = R"CLC(
float2 fusion_turned_position(float3 v, float W, float H) {
  const float pi = M_PI_F;
  const float len = length(v);
  const float h = acos(clamp(v.z / len, -1.0f, 1.0f)) * H / pi;
  const float r = sqrt(v.x * v.x + v.y * v.y);
  /* At the two points on the turning axis the longitude is undefined. */
  float w = r > 0.0f ? acos(clamp(v.x / r, -1.0f, 1.0f)) : 0.0f;
  if (v.y < 0.0f) w = 2.0f * pi - w;
  return (float2)(w * W / (2.0f * pi), h);
}

__kernel void ocl_kernel_init_rotate_map(__write_only image2d_t rotate_image,
                                         __write_only image2d_t inv_rotate_image) {
  const int x = get_global_id(0), y = get_global_id(1);
  const int W = get_image_width(rotate_image), H = get_image_height(rotate_image);
  if (x >= W || y >= H) return;
  const float pi = M_PI_F;
  const float theta = pi * (float)y / (float)(H - 1);
  const float phi = 2.0f * pi * (float)x / (float)(W - 1);
  const float3 v = (float3)(cos(phi) * sin(theta), sin(phi) * sin(theta), cos(theta));
  const float3 f = (float3)(v.z, v.y, -v.x);
  const float2 pf = fusion_turned_position(f, (float)W, (float)H);
  write_imagef(rotate_image, (int2)(x, y), (float4)(pf.x, pf.y, 0.0f, 0.0f));
  const float3 b = (float3)(-f.x, f.y, -f.z);
  const float2 pb = fusion_turned_position(b, (float)W, (float)H);
  write_imagef(inv_rotate_image, (int2)(x, y), (float4)(pb.x, pb.y, 0.0f, 0.0f));
}
)CLC";

// Both panoramas turned through the map (normalised, wrapping, bilinear
// sampling) and written widened by `extend` wrapped columns on each side.
constexpr const char kImageRotationExtend[] = R"CLC(
__kernel void ocl_kernel_image_rotation_extend(__read_only image2d_t src0_img, __read_only image2d_t src1_img,
                                               __read_only image2d_t pos_map, int extend,
                                               __write_only image2d_t dst0_img,
                                               __write_only image2d_t dst1_img) {
  const sampler_t wrapped = CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_REPEAT | CLK_FILTER_LINEAR;
  const int x = get_global_id(0), y = get_global_id(1);
  const int W = get_image_width(src0_img), H = get_image_height(src0_img);
  if (x >= W || y >= H) return;
  const float2 p = read_imagef(pos_map, (int2)(x, y)).xy;
  const float2 n = (float2)(p.x / (float)W, p.y / (float)H);
  const uint4 a = convert_uint4(read_imagef(src0_img, wrapped, n) * 255.0f);
  const uint4 b = convert_uint4(read_imagef(src1_img, wrapped, n) * 255.0f);
  write_imageui(dst0_img, (int2)(x + extend, y), a);
  write_imageui(dst1_img, (int2)(x + extend, y), b);
  if (x < extend) {
    write_imageui(dst0_img, (int2)(x + extend + W, y), a);
    write_imageui(dst1_img, (int2)(x + extend + W, y), b);
  }
  if (x >= W - extend) {
    write_imageui(dst0_img, (int2)(x + extend - W, y), a);
    write_imageui(dst1_img, (int2)(x + extend - W, y), b);
  }
}
)CLC";

// The right-hand side of the screened Poisson equation: the top image's
// gradients above the band, the bottom image's below it, their blend on the
// band rows (weights from blend_weight), plus 1e-4 times the value.
constexpr const char kCalcBlendGradientAndLap[] = R"CLC(
__kernel void ocl_kernel_calc_blend_gradient_and_lap(__read_only image2d_t top_texture,
                                                     __read_only image2d_t bot_texture, int up_limit,
                                                     int down_limit, __global const float* blend_weight,
                                                     __write_only image2d_t dst_img) {
  const int x = get_global_id(0), y = get_global_id(1);
  const int W = get_image_width(top_texture), H = get_image_height(top_texture);
  if (x >= W || y >= H) return;
  const int xl = x > 0 ? x - 1 : x, xr = x < W - 1 ? x + 1 : x;
  const int yu = y > 0 ? y - 1 : y, yd = y < H - 1 ? y + 1 : y;
  const float4 Tc = convert_float4(read_imageui(top_texture, (int2)(x, y)));
  const float4 Tl = convert_float4(read_imageui(top_texture, (int2)(xl, y)));
  const float4 Tr = convert_float4(read_imageui(top_texture, (int2)(xr, y)));
  const float4 Tu = convert_float4(read_imageui(top_texture, (int2)(x, yu)));
  const float4 Td = convert_float4(read_imageui(top_texture, (int2)(x, yd)));
  const float4 Bc = convert_float4(read_imageui(bot_texture, (int2)(x, y)));
  const float4 Bl = convert_float4(read_imageui(bot_texture, (int2)(xl, y)));
  const float4 Br = convert_float4(read_imageui(bot_texture, (int2)(xr, y)));
  const float4 Bu = convert_float4(read_imageui(bot_texture, (int2)(x, yu)));
  const float4 Bd = convert_float4(read_imageui(bot_texture, (int2)(x, yd)));
  float4 src, x_next, x_prev, y_next, y_prev;
  if (y < up_limit) {
    x_next = Tr - Tc; x_prev = Tc - Tl; y_next = Td - Tc; y_prev = Tc - Tu; src = Tc;
  } else if (y > down_limit) {
    x_next = Br - Bc; x_prev = Bc - Bl; y_next = Bd - Bc; y_prev = Bc - Bu; src = Bc;
  } else {
    const int i = y - up_limit + 1;
    const float w = blend_weight[i], wu = blend_weight[i - 1], wd = blend_weight[i + 1];
#define FUSION_MIX(b, t, k) ((b) + ((t) - (b)) * (k))
    src = FUSION_MIX(Bc, Tc, w);
    x_next = FUSION_MIX(Br - Bc, Tr - Tc, w);
    x_prev = FUSION_MIX(Bc - Bl, Tc - Tl, w);
    y_next = (FUSION_MIX(Bd - Bc, Td - Tc, w) + FUSION_MIX(Bd - Bc, Td - Tc, wd)) * 0.5f;
    y_prev = (FUSION_MIX(Bc - Bu, Tc - Tu, wu) + FUSION_MIX(Bc - Bu, Tc - Tu, w)) * 0.5f;
#undef FUSION_MIX
  }
  write_imagef(dst_img, (int2)(x, y), (x_prev - x_next + y_prev - y_next) + src * 1e-4f);
}
)CLC";

}  // namespace rir::fusion_cl
