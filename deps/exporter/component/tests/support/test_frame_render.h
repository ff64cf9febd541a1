// Test doubles of what the program gives an export job: a frame render whose
// frames spell where they came from, and a BGR frame mapper.
//
// A code frame is a 128 x 128 planar YUV 4:2:0 frame of 16-pixel blocks, black
// or white, in two bands of 4 block rows. Each band spells one code: 8 bits of
// clip index and 24 bits of media time (ms), least significant bit first,
// left to right and top to bottom. Blocks that large survive H.264, so a
// decoded export still tells which clip and source time made every frame.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "exporter/Exporter.h"
#include "exporter/MediaUnit.h"

namespace cor::testing_support {

inline constexpr int32_t kCodeFrameSize = 128;

struct FrameCode {
  int32_t clipIndex = 0;
  int64_t mediaTimeMs = 0;
  bool operator==(const FrameCode& o) const { return clipIndex == o.clipIndex && mediaTimeMs == o.mediaTimeMs; }
};

struct CodePair {
  FrameCode first;   // the position rendered (a transition: the outgoing unit)
  FrameCode second;  // the same, or a transition's incoming unit
};

FrameCode CodeOf(const MediaPosition& position);
// A new code frame with the given pts.
std::shared_ptr<AVFrame> MakeCodeFrame(const CodePair& codes, int64_t pts);
// The code image as a packed BGR matrix, or as one I420 matrix of 1.5 x
// height rows.
cv::Mat MakeCodeMat(const CodePair& codes, bool i420);
// Reads the codes back from a luma plane (frame of at least the code size);
// the band's blocks are sampled in their middle.
CodePair ReadCodes(const uint8_t* luma, int32_t stride);
CodePair ReadCodes(const AVFrame& frame);
// From a packed BGR matrix.
CodePair ReadCodesBgr(const cv::Mat& bgr);

// The frame render of the export tests. Renders every position into a code
// frame; records every call with its arguments; can be told to fail a call.
class TestFrameRender : public FrameRender {
 public:
  struct Call {
    Call(std::string name, std::optional<MediaPosition> drawn = {}, std::optional<MediaPosition> incoming = {})
        : slot(std::move(name)), position(std::move(drawn)), second(std::move(incoming)) {}
    std::string slot;
    std::optional<MediaPosition> position;  // the position drawn (a transition: outgoing)
    std::optional<MediaPosition> second;    // a transition's incoming position
    int32_t insertFollows = 0;
    RenderHint hint;
    double rate = 0;
    double speed = 0;
    std::shared_ptr<MediaUnit> unit;
    std::vector<double> metaPts;  // the metadata pts of the unit's samples at the call
  };

  // The n-th call (0-based) of the slot fails: error-returning slots return an
  // error of domain "TestFrameRender" (code -1), bool slots false. An empty
  // slot counts every call.
  void FailAt(const std::string& slot, int32_t n);
  std::vector<Call> Calls() const;
  std::vector<Call> CallsOf(const std::string& slot) const;
  size_t CountOf(const std::string& slot) const { return CallsOf(slot).size(); }

  // What GetFrameInsertType answers (1 I420, otherwise BGR).
  int32_t frameInsertType = 0;

  int32_t GetFrameInsertType(double clipEndMs, double sourceFrameMs, double outputFrameMs) override;
  bool UpdateDiscardedSample(const MediaPosition& position, const std::shared_ptr<MediaUnit>& unit,
                             double rate, double speed) override;
  bool UpdateSample(const std::shared_ptr<MediaUnit>& unit) override;
  std::shared_ptr<Error> RenderMediaSample(const MediaPosition& position, std::shared_ptr<MediaSample>& out,
                                           int32_t insertFollows, const RenderHint& hint) override;
  std::shared_ptr<Error> RenderToMat(const MediaPosition& position, std::shared_ptr<cv::Mat>& out) override;
  void WillRenderTurnBack(void* a, void* b, void* c) override;
  std::shared_ptr<Error> RenderTurnBackMediaSample(const MediaPosition& position,
                                                   const std::shared_ptr<MediaSample>& in,
                                                   std::shared_ptr<MediaSample>& out) override;
  void ClipExtensionCVMatEnd(const MediaPosition& record, cv::Mat& image,
                             const std::shared_ptr<MediaPosition>& position) override;
  std::shared_ptr<Error> MatToMediaSample(std::shared_ptr<MediaSample>& out,
                                          const std::shared_ptr<MediaPosition>& position,
                                          const cv::Mat& image) override;
  std::shared_ptr<Error> RenderCutMediaSample(const MediaPosition& outgoingPosition,
                                              const std::shared_ptr<MediaUnit>& outgoing,
                                              const MediaPosition& incomingPosition,
                                              const std::shared_ptr<MediaUnit>& incoming,
                                              std::shared_ptr<MediaSample>& out) override;
  void EndCutRender(void* a, void* b, void* c) override;
  void ClipFinished() override;
  bool Init() override;

 private:
  // Records the call; true when it is to fail.
  bool Record(Call call);

  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  std::string failSlot_;
  int32_t failAt_ = -1;
  int32_t seen_ = 0;
};

// Packed 8-bit BGR matrices to and from planar YUV 4:2:0 frames (libyuv).
class BgrFrameMapper : public FrameMapper {
 public:
  int32_t GetPixelLayout() override { return kFrameMapperBGR; }
  void SetPixelFormat(int32_t format) override { pixelFormat = format; }
  // Empty for frames that are not planar YUV 4:2:0.
  std::shared_ptr<cv::Mat> MapMediaSample2CVMat(const std::shared_ptr<AVFrame>& frame) override;
  // Even-sized 3-channel 8-bit images only; empty otherwise.
  std::shared_ptr<AVFrame> MapCVMat2MediaSample(const cv::Mat& image) override;

  int32_t pixelFormat = 0;
};

}  // namespace cor::testing_support
