/*
 * Turns one still photo into a texture group that stays in place until Deinit. Init loads and
 * parses the file and sets a pending flag; Update then decodes the loaded bytes, uploads them and
 * stores the group. Update does not clear the flag, so it is the stored group that makes
 * HasNewFrame answer false afterwards. An Update before a successful Init returns without doing
 * anything.
 */
#include "Source/ImageAssetSource.h"

#include <cstring>

#include "Stabilization/SequenceStabilizer.h"
#include "Stabilization/SingleGyroStabilizer.h"
#include "Util/ImageUtils.h"
#include "Util/TextureUtils.h"
#include "av_toolbox/frame_util.h"
#include "av_toolbox/media_sample.h"
#include "llog/llog.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace orxrender {

namespace {

constexpr int32_t kParseOptions = 0x1031D;
constexpr int kPlaceholderSide = 32;

// The shown stand-in of a picture that cannot be shown: opaque black RGB24.
std::shared_ptr<AVFrame> placeholderFrame() {
  auto frame = cor::NewVideoFrame(kPlaceholderSide, kPlaceholderSide, AV_PIX_FMT_RGB24, 1);
  CHECK(frame != nullptr);
  for (int row = 0; row < frame->height; row++) {
    // Rows are cleared one at a time because linesize may exceed the 32 * 3 = 96 bytes of pixels
    // in a row.
    std::memset(frame->data[0] + size_t(row) * size_t(frame->linesize[0]), 0, size_t(frame->width) * 3);
  }
  return frame;
}

}  // namespace

ImageAssetSource::ImageAssetSource(const std::string& path, int64_t networkId)
    : asset_(std::make_shared<ImageAsset>(path, networkId)) {}

ImageAssetSource::ImageAssetSource(const std::shared_ptr<ImageAsset>& asset) : asset_(asset) {}

void ImageAssetSource::Init() {
  if (asset_->LoadFileData()) {
    asset_->Parse(kParseOptions);
    updatePending_ = true;
  } else {
    // A file that cannot be loaded gets no placeholder: with the flag false, Update returns before
    // it reaches the fallback.
    updatePending_ = false;
  }
}

void ImageAssetSource::Deinit() {
  frameGroup_.reset();
  updatePending_ = false;
}

bool ImageAssetSource::HasNewFrame() { return updatePending_ && !frameGroup_; }

void ImageAssetSource::Update() {
  if (!updatePending_) return;
  const std::vector<uint8_t>& bytes = asset_->GetFileData();
  std::shared_ptr<AVFrame> frame;
  // Success with a null frame counts as failure too, so the frame is never null from here on.
  if (!ImageUtils::DecodeToFrame(bytes.data(), static_cast<int>(bytes.size()), {AV_PIX_FMT_RGB24, AV_PIX_FMT_RGBA},
                                 frame) ||
      !frame) {
    LLOG(ERROR) << "failed update image to texture: " << asset_->GetPath();
    frame = placeholderFrame();
  }

  Oryol::Gfx& g = *gfx();
  Oryol::TextureSetup setup;
  Oryol::Id texture;
  Oryol::ResourceLabel label = Oryol::ResourceLabels::Invalid;
  // The second round uploads the placeholder when the picture itself could
  // not become a texture.
  for (int round = 0; round < 2 && !texture.IsValid(); round++) {
    if (round == 1) {
      LLOG(ERROR) << "failed update image to texture: " << asset_->GetPath();
      frame = placeholderFrame();
    }
    // Anything that is not RGB24 is treated as RGBA, which matches the two formats asked of the
    // decoder. Adding a format there needs a case here.
    const Oryol::PixelFormat::Code format =
        frame->format == AV_PIX_FMT_RGB24 ? Oryol::PixelFormat::RGB8 : Oryol::PixelFormat::RGBA8;
    // The hint carries the pixel format and sampler settings; the picture's real size is passed
    // separately, and the MediaTexture below takes its size from setup.
    Oryol::TextureSetup hint = Oryol::TextureSetup::Empty2D(1, 1, 1, format, Oryol::Usage::Static);
    hint.Sampler.MinFilter = Oryol::TextureFilterMode::Linear;
    hint.Sampler.MagFilter = Oryol::TextureFilterMode::Linear;
    hint.Sampler.WrapU = Oryol::TextureWrapMode::ClampToEdge;
    hint.Sampler.WrapV = Oryol::TextureWrapMode::ClampToEdge;
    // The label covers the resources created up to the matching pop. A failed round destroys them
    // together, and a successful one hands the label to the MediaTexture.
    g.PushResourceLabel();
    texture = CreateTextureWithRgbData(g, frame->data[0], static_cast<unsigned>(frame->width), frame->height, hint,
                                       setup, true);
    label = g.PopResourceLabel();
    if (!texture.IsValid()) g.DestroyResources(label);
  }
  CHECK(texture.IsValid());  // the placeholder always uploads

  // After a fallback, frame is the placeholder, so the sample and the texture hold the same
  // picture.
  auto sample = cor::NewMediaSampleWithFrame(frame);
  sample->GetMeta()->clipIndex = 0;
  sample->GetMeta()->srcTime = 0.0;
  sample->GetMeta()->sampleTime = 0.0;
  auto sampleGroup = std::make_shared<cor::VideoSampleGroup>(std::vector<std::shared_ptr<cor::MediaSample>>{sample},
                                                             std::vector<std::shared_ptr<cor::MediaSample>>{});
  sampleGroup->index = -1;
  auto mediaTexture = std::make_shared<MediaTexture>(&g, setup.Width, setup.Height, texture, label);
  mediaTexture->SetFlipVertical(true);
  frameGroup_ = std::make_shared<MediaTextureGroup>(sampleGroup, std::vector<std::shared_ptr<MediaTexture>>{mediaTexture});
}

std::shared_ptr<Stabilizer> ImageAssetSource::ResolveStabilizer() {
  std::shared_ptr<Stabilizer> stabilizer = ResolveSequenceStabilizerForAsset(asset_.get(), false);
  if (!stabilizer) stabilizer = ResolveSingleGyroStabilizerForAsset(asset_.get(), SourceGyroOptions(false));
  return stabilizer;
}

}  // namespace orxrender
