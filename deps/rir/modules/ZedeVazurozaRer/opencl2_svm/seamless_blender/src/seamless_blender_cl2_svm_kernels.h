// OpenCL C of the shared-memory seamless blender: the fisheye-to-line map
// derivation and the belt mapping. Built at run time into one program.
#pragma once

namespace cor::cl2svm {

inline constexpr const char kGenFishToLineMap[] = "ocl_kernel_gen_fish_to_line_map";
inline constexpr const char kMapLineImage[] = "ocl_kernel_map_line_image";

// The program is built from both texts in no fixed order, so each stands on
// its own. Map derivation: the wrapped bilinear read of a two-float map
// (positions in texels, both axes wrapping; a position that cannot land inside
// after wrapping reads texel 0, as the CPU sampler does).
inline constexpr const char kGenSource[] = R"CLC(

float2 BilinearInterp(read_only image2d_t map, float x, float y) {
  const int w = get_image_width(map);
  const int h = get_image_height(map);
  if (x < 0.0f) x = fmod(x, (float)w) + (float)w;
  else if (x >= (float)w) x = fmod(x, (float)w);
  if (y < 0.0f) y = fmod(y, (float)h) + (float)h;
  else if (y >= (float)h) y = fmod(y, (float)h);
  if (!(x >= 0.0f && x < (float)w)) x = 0.0f;
  if (!(y >= 0.0f && y < (float)h)) y = 0.0f;
  const int ix = (int)x;
  const int iy = (int)y;
  int nx = ix + 1;
  int ny = iy + 1;
  if (nx >= w) nx -= w;
  if (ny >= h) ny -= h;
  const float ratioX = 1.0f - x + (float)ix;
  const float ratioY = 1.0f - y + (float)iy;
  const float ratio0 = ratioX * ratioY;
  const float ratio1 = ratioY - ratio0;
  const float ratio2 = ratioX - ratio0;
  const float ratio3 = 1.0f - ratioX - ratioY + ratio0;
  return ratio0 * read_imagef(map, (int2)(ix, iy)).xy + ratio1 * read_imagef(map, (int2)(nx, iy)).xy +
         ratio2 * read_imagef(map, (int2)(ix, ny)).xy + ratio3 * read_imagef(map, (int2)(nx, ny)).xy;
}
__kernel void ocl_kernel_gen_fish_to_line_map(read_only image2d_t left_fish_sphere_map,
                                              read_only image2d_t right_fish_sphere_map,
                                              read_only image2d_t left_sphere_line_map,
                                              read_only image2d_t right_sphere_line_map,
                                              write_only image2d_t left_fish_line_map,
                                              write_only image2d_t right_fish_line_map) {
  const int x = get_global_id(0);
  const int y = get_global_id(1);
  if (x >= get_image_width(left_fish_line_map) || y >= get_image_height(left_fish_line_map)) return;
  const float2 l = read_imagef(left_sphere_line_map, (int2)(x, y)).xy;
  const float2 r = read_imagef(right_sphere_line_map, (int2)(x, y)).xy;
  const float2 lv = BilinearInterp(left_fish_sphere_map, l.x, l.y);
  const float2 rv = BilinearInterp(right_fish_sphere_map, r.x, r.y);
  write_imagef(left_fish_line_map, (int2)(x, y), (float4)(lv, 0.0f, 1.0f));
  write_imagef(right_fish_line_map, (int2)(x, y), (float4)(rv, 0.0f, 1.0f));
}
)CLC";

// Belt mapping: normalised source positions through the linear sampler.
inline constexpr const char kMapSource[] = R"CLC(
__constant sampler_t kLinearSampler =
    CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;
__kernel void ocl_kernel_map_line_image(read_only image2d_t left_src_image,
                                        read_only image2d_t right_src_image,
                                        read_only image2d_t left_fish_line_map,
                                        read_only image2d_t right_fish_line_map,
                                        write_only image2d_t left_line_image,
                                        write_only image2d_t right_line_image) {
  const int x = get_global_id(0);
  const int y = get_global_id(1);
  if (x >= get_image_width(left_line_image) || y >= get_image_height(left_line_image)) return;
  const float2 l = read_imagef(left_fish_line_map, (int2)(x, y)).xy;
  const float2 r = read_imagef(right_fish_line_map, (int2)(x, y)).xy;
  const float4 lv = read_imagef(left_src_image, kLinearSampler, l);
  const float4 rv = read_imagef(right_src_image, kLinearSampler, r);
  write_imagef(left_line_image, (int2)(x, y), (float4)(lv.x, 0.0f, 0.0f, 1.0f));
  write_imagef(right_line_image, (int2)(x, y), (float4)(rv.x, 0.0f, 0.0f, 1.0f));
}
)CLC";

}  // namespace cor::cl2svm
