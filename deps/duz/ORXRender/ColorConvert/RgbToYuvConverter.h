#pragma once
// An RGBA texture to NV12 (the Y plane, then the interleaved UV plane),
// BT.601 in video (range 0) or full (range 1) range, packed into the current
// RGBA8 render target of W/4 x 3H/2 pixels: read back row by row from row 0,
// the target holds the NV12 bytes of the W x H picture. lumaFirst puts the Y
// region at the bottom (rows 0..H-1 in the engine's bottom-up order); the
// picture is mirrored vertically when sourceFlipFlag equals lumaFirst.
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/AppContext.h"
#include "Gfx/Gfx.h"

namespace orxrender {

class RgbToYuvConverter {
 public:
  RgbToYuvConverter(int32_t range, int32_t outputFormat, int32_t width, int32_t height, bool sourceFlipFlag,
                    bool lumaFirst);
  ~RgbToYuvConverter();
  RgbToYuvConverter(const RgbToYuvConverter&) = delete;
  RgbToYuvConverter& operator=(const RgbToYuvConverter&) = delete;

  void Init(Oryol::AppContext* appContext);
  void SetInputTexture(const Oryol::Id& texture);
  void SetInputTexture(const std::vector<Oryol::Id>& textures);
  // Draws the Y and UV passes into the current render pass.
  void Convert();

  int32_t GetRange() const { return range_; }
  int32_t GetOutputFormat() const { return outputFormat_; }

 private:
  struct VSBlock {
    float transform[16];
    float size[4];
  };
  struct Blocks {
    VSBlock yVs;
    VSBlock uvVs;
    float yFs[4];
    float uvFs[8];
  };

  Oryol::Gfx* gfx() const;

  Oryol::AppContext* appContext_ = nullptr;
  int32_t range_;
  int32_t outputFormat_;
  int32_t width_;
  int32_t height_;
  bool sourceFlipFlag;
  bool lumaFirst;
  Oryol::ResourceLabel label_ = Oryol::ResourceLabels::Invalid;
  std::unique_ptr<Blocks> blocks_;
  Oryol::DrawState yState_;
  Oryol::DrawState uvState_;
};

}  // namespace orxrender
