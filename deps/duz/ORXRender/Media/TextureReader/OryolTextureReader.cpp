/*
 * Reads a rendered picture back into a frame in memory, converting it to the frame's format on the
 * way. ReadFrame makes sure the sample has a frame with buffers of the size given to Init, then
 * picks one of three routes: a plain RGBA readback, a shader that packs NV12 into a render target,
 * or a readback converted by libyuv. The routes share target_ for the flipped picture, and the
 * render targets and converters are kept from frame to frame. Init must come first, as gfx()
 * checks for the context it stores.
 */
#include "Media/TextureReader/OryolTextureReader.h"

#include <cstring>
#include <string>

#include <libyuv.h>

#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"
#include "llog/llog.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace orxrender {

namespace {

bool isFullRange(const AVFrame* f) { return f->color_range == AVCOL_RANGE_JPEG; }

// A temporary frame of that shape (alignment as given).
std::shared_ptr<AVFrame> scratchFrame(int width, int height, AVPixelFormat format, int align) {
  auto f = cor::NewVideoFrame(width, height, format, align);
  CHECK(f != nullptr);
  return f;
}

}  // namespace

OryolTextureReader::~OryolTextureReader() {
  if (!appContext_) return;
  for (auto& byRange : converters_) {
    for (auto& converter : byRange) converter.reset();
  }
  reader_detail::DestroyRenderTarget(gfx(), nv12Target_);
  reader_detail::DestroyRenderTarget(gfx(), target_);
}

Oryol::Gfx* OryolTextureReader::gfx() const {
  CHECK(this->appContext_ != nullptr) << "this->appContext_";
  return appContext_->gfx();
}

void OryolTextureReader::Init(Oryol::AppContext* appContext, int width, int height) {
  appContext_ = appContext;
  width_ = width;
  height_ = height;
  target_ = reader_detail::CreateRenderTarget(gfx(), width_, height_);
}

int OryolTextureReader::PreferredPixelFormat() { return AV_PIX_FMT_NV12; }

std::vector<int> OryolTextureReader::SupportedPixelFormats() {
  return {AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_RGBA};
}

// One flag serves the whole reader, ConvertByGPU included: only the first conversion is logged,
// even if later frames have another format.
void OryolTextureReader::logOnce(const char* text) {
  if (logged_) return;
  logged_ = true;
  LLOG(INFO) << text;
}

bool OryolTextureReader::ReadFrame(const std::shared_ptr<cor::MediaSample>& sample, const Oryol::Id* pass) {
  if (!sample->GetFrame()) sample->SetFrame(cor::NewVideoFrame(width_, height_, AV_PIX_FMT_NV12, 0));
  std::shared_ptr<AVFrame> frame = sample->GetFrame();
  CHECK(frame != nullptr);
  AVFrame* outFrame = frame.get();
  // A frame may arrive with only its format set; it then gets the reader's size and buffers. One
  // that brings its own buffers must already have that size, or the checks below fail.
  if (!outFrame->buf[0]) {
    outFrame->width = width_;
    outFrame->height = height_;
    CHECK(av_frame_get_buffer(outFrame, 0) >= 0);
  }
  CHECK(outFrame->width == width_);
  CHECK(outFrame->height == height_);
  bool ok;
  // The GPU path packs four bytes into each RGBA8 pixel and gives chroma half as many rows as
  // luma, so it needs a width divisible by 4 and an even height. 1920x1080 goes there; 1918x1080
  // leaves a remainder of 2 and takes the CPU path.
  if (outFrame->format == AV_PIX_FMT_RGBA) {
    ok = ConvertDirectly(outFrame, pass);
  } else if (width_ % 4 != 0 || height_ % 2 != 0) {
    ok = ConvertByCPU(outFrame, pass);
  } else {
    ok = ConvertByGPU(outFrame, pass);
  }
  if (!ok) LLOG(ERROR) << "Convert error.";
  return ok;
}

bool OryolTextureReader::ConvertDirectly(AVFrame* outFrame, const Oryol::Id* pass) {
  const int outFrameFormat = outFrame->format;
  CHECK(outFrameFormat == AV_PIX_FMT_RGBA);
  reader_detail::BlitFlipped(gfx(), pass, target_, width_, height_);
  const int rowBytes = width_ * 4;
  // ReadPixels takes no row pitch and fills rows back to back, so it can write into the frame only
  // when rows have no padding. A row of 1918 pixels is 7672 bytes; with a linesize of 7680 the
  // picture goes through scratch_. ARGBCopy moves 4-byte pixels unchanged, so the RGBA order
  // survives.
  if (outFrame->linesize[0] == rowBytes) {
    gfx()->ReadPixels(0, 0, width_, height_, Oryol::PixelFormat::RGBA8, outFrame->data[0], target_.pass);
  } else {
    scratch_.resize(size_t(rowBytes) * size_t(height_));
    gfx()->ReadPixels(0, 0, width_, height_, Oryol::PixelFormat::RGBA8, scratch_.data(), target_.pass);
    libyuv::ARGBCopy(scratch_.data(), rowBytes, outFrame->data[0], outFrame->linesize[0], width_, height_);
  }
  return true;
}

bool OryolTextureReader::ConvertByGPU(AVFrame* outFrame, const Oryol::Id* pass) {
  Oryol::Gfx* g = gfx();
  // With a source pass, that pass's own texture is sampled below, which saves this blit.
  if (!pass) reader_detail::BlitFlipped(g, pass, target_, width_, height_);
  // Made on first use and kept, as Init fixes the size. For 1920x1080 it is 480x1620 pixels of
  // four bytes: 1080 rows of luma, then 540 of interleaved chroma.
  if (nv12Target_.label == Oryol::ResourceLabels::Invalid) {
    nv12Target_ = reader_detail::CreateRenderTarget(g, width_ / 4, height_ * 3 / 2);
  }
  const int input = pass ? 1 : 0;
  // YUVJ420P means full range whatever color_range says.
  const bool full = outFrame->format == AV_PIX_FMT_YUVJ420P || isFullRange(outFrame);
  // Range and mirroring are fixed when a converter is built, so each combination in use keeps its
  // own converter for later frames.
  std::shared_ptr<RgbToYuvConverter>& converter = converters_[full ? 1 : 0][input];
  if (!converter) {
    // A source pass's texture has the picture's bottom row first: mirrored.
    converter = std::make_shared<RgbToYuvConverter>(full ? 1 : 0, AV_PIX_FMT_NV12, width_, height_, input == 1, true);
    converter->Init(appContext_);
  }
  const Oryol::Id texture = pass ? g->QueryPassSetup(*pass).ColorAttachments[0].Texture : target_.texture;
  g->BeginPass(nv12Target_.pass);
  converter->SetInputTexture(texture);
  converter->Convert();
  g->EndPass();

  if (!logged_) {
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(outFrame->format));
    logged_ = true;
    LLOG(INFO) << "convert to " << (name ? name : "") << " with " << (full ? " full_range" : "video_range");
  }
  // An NV12 frame without row padding takes its rows straight from the
  // packed target: the luma rows, then the chroma rows.
  if (outFrame->format == AV_PIX_FMT_NV12 && outFrame->linesize[0] == width_ && outFrame->linesize[1] == width_) {
    g->ReadPixels(0, 0, width_ / 4, height_, Oryol::PixelFormat::RGBA8, outFrame->data[0], nv12Target_.pass);
    // Chroma starts at row height_ of the target. A row of interleaved pairs has as many bytes as
    // a luma row, so the read is equally wide.
    g->ReadPixels(0, height_, width_ / 4, height_ / 2, Oryol::PixelFormat::RGBA8, outFrame->data[1],
                  nv12Target_.pass);
    return true;
  }
  const size_t lumaBytes = size_t(width_) * size_t(height_);
  // Other layouts read the whole packed picture once and split it afterwards. 1920x1080 takes
  // 3110400 bytes, with chroma starting at offset 2073600.
  scratch_.resize(lumaBytes * 3 / 2);
  g->ReadPixels(0, 0, width_ / 4, height_ * 3 / 2, Oryol::PixelFormat::RGBA8, scratch_.data(), nv12Target_.pass);
  const uint8_t* y = scratch_.data();
  const uint8_t* uv = scratch_.data() + lumaBytes;
  switch (outFrame->format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
      libyuv::NV12ToI420(y, width_, uv, width_, outFrame->data[0], outFrame->linesize[0], outFrame->data[1],
                         outFrame->linesize[1], outFrame->data[2], outFrame->linesize[2], width_, height_);
      return true;
    case AV_PIX_FMT_NV12: {
      const uint8_t* planes[4] = {y, uv, nullptr, nullptr};
      const int pitches[4] = {width_, width_, 0, 0};
      av_image_copy(outFrame->data, outFrame->linesize, planes, pitches, AV_PIX_FMT_NV12, width_, height_);
      return true;
    }
    default:
      LLOG(INFO) << "Unknown format " << outFrame->format;
      return false;
  }
}

bool OryolTextureReader::ConvertByCPU(AVFrame* outFrame, const Oryol::Id* pass) {
  Oryol::Gfx* g = gfx();
  const int w = width_, h = height_;
  // Alignment 1 keeps the rows unpadded, as ReadPixels writes them back to back.
  auto rgba = scratchFrame(w, h, AV_PIX_FMT_RGBA, 1);
  reader_detail::BlitFlipped(g, pass, target_, w, h);
  g->ReadPixels(0, 0, w, h, Oryol::PixelFormat::RGBA8, rgba->data[0], target_.pass);
  const uint8_t* src = rgba->data[0];
  const int srcPitch = rgba->linesize[0];
  // GL's RGBA bytes are libyuv's ABGR; FFmpeg's BGRA is libyuv's ARGB.
  auto toArgb = [&] {
    // Needed by the full range and 4:2:2 conversions, which take libyuv's ARGB order.
    auto bgra = scratchFrame(w, h, AV_PIX_FMT_BGRA, 32);
    libyuv::ABGRToARGB(src, srcPitch, bgra->data[0], bgra->linesize[0], w, h);
    return bgra;
  };
  // Builds NV12 from planar 4:2:0: luma is copied, U and V are woven into one plane. Chroma sizes
  // round up because this path also gets odd sizes: 1921x1081 has 961x541 chroma samples.
  auto interleave = [&](const AVFrame* i420) {
    libyuv::CopyPlane(i420->data[0], i420->linesize[0], outFrame->data[0], outFrame->linesize[0], w, h);
    libyuv::MergeUVPlane(i420->data[1], i420->linesize[1], i420->data[2], i420->linesize[2], outFrame->data[1],
                         outFrame->linesize[1], (w + 1) / 2, (h + 1) / 2);
  };
  const bool full = isFullRange(outFrame);
  switch (outFrame->format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
      // YUVJ420P takes the full range branch even when its color_range is not set; J420 is
      // libyuv's full range form of I420.
      if (outFrame->format == AV_PIX_FMT_YUV420P && !full) {
        logOnce("convert to yuv420p with video range");
        libyuv::ABGRToI420(src, srcPitch, outFrame->data[0], outFrame->linesize[0], outFrame->data[1],
                           outFrame->linesize[1], outFrame->data[2], outFrame->linesize[2], w, h);
      } else {
        logOnce("convert to yuv420p with full range");
        auto bgra = toArgb();
        libyuv::ARGBToJ420(bgra->data[0], bgra->linesize[0], outFrame->data[0], outFrame->linesize[0],
                           outFrame->data[1], outFrame->linesize[1], outFrame->data[2], outFrame->linesize[2], w, h);
      }
      return true;
    case AV_PIX_FMT_YUV422P: {
      logOnce("convert to yuv422p");
      auto bgra = toArgb();
      libyuv::ARGBToI422(bgra->data[0], bgra->linesize[0], outFrame->data[0], outFrame->linesize[0],
                         outFrame->data[1], outFrame->linesize[1], outFrame->data[2], outFrame->linesize[2], w, h);
      return true;
    }
    case AV_PIX_FMT_NV12: {
      // Either range is first converted to planar form in this scratch frame, so one interleave
      // step serves both.
      auto i420 = scratchFrame(w, h, AV_PIX_FMT_YUV420P, 32);
      if (full) {
        logOnce("convert to nv12 with full range");
        auto bgra = toArgb();
        libyuv::ARGBToJ420(bgra->data[0], bgra->linesize[0], i420->data[0], i420->linesize[0], i420->data[1],
                           i420->linesize[1], i420->data[2], i420->linesize[2], w, h);
      } else {
        logOnce("convert to nv12 with video range");
        libyuv::ABGRToI420(src, srcPitch, i420->data[0], i420->linesize[0], i420->data[1], i420->linesize[1],
                           i420->data[2], i420->linesize[2], w, h);
      }
      interleave(i420.get());
      return true;
    }
    default:
      return false;
  }
}

}  // namespace orxrender
