#pragma once
// Reads the picture back through OpenGL. RGBA frames are copied as they
// are; YUV frames are packed into NV12 on the graphics card first (1.5 bytes
// per pixel read back) when the width is a multiple of 4 and the height is
// even, and converted on the CPU with libyuv otherwise. BT.601, video range
// unless the frame asks for full range.
#include <memory>
#include <vector>

#include "ColorConvert/RgbToYuvConverter.h"
#include "Media/TextureReader/TextureReader.h"

struct AVFrame;

namespace orxrender {

class OryolTextureReader : public TextureReader {
 public:
  OryolTextureReader() = default;
  ~OryolTextureReader() override;
  OryolTextureReader(const OryolTextureReader&) = delete;
  OryolTextureReader& operator=(const OryolTextureReader&) = delete;

  void Init(Oryol::AppContext* appContext, int width, int height);
  int PreferredPixelFormat() override;
  std::vector<int> SupportedPixelFormats() override;
  bool ReadFrame(const std::shared_ptr<cor::MediaSample>& sample, const Oryol::Id* pass) override;

 private:
  Oryol::Gfx* gfx() const;
  bool ConvertDirectly(AVFrame* outFrame, const Oryol::Id* pass);
  bool ConvertByGPU(AVFrame* outFrame, const Oryol::Id* pass);
  bool ConvertByCPU(AVFrame* outFrame, const Oryol::Id* pass);
  void logOnce(const char* text);

  Oryol::AppContext* appContext_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool logged_ = false;
  reader_detail::RenderTarget target_;
  reader_detail::RenderTarget nv12Target_;
  // By range (video, full) and input (own target, a source pass's texture,
  // which is mirrored so that the top row comes first).
  std::shared_ptr<RgbToYuvConverter> converters_[2][2];
  std::vector<uint8_t> scratch_;
};

}  // namespace orxrender
