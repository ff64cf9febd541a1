/*
 * Stands in for a frame renderer with pictures that carry their own identity: a clip index and
 * media time are drawn as black and white blocks, and can be read back from the luma after the
 * picture has passed through other steps. Each render slot first logs its call through Record,
 * which also decides whether a planted failure is due, and then paints a code frame from the
 * positions it was given. The log and the failure counter share one mutex. The mapper at the end
 * converts between I420 frames and BGR mats, and the codes stay readable through it.
 */
#include "test_frame_render.h"

#include <cstring>

#include <libyuv.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "av_toolbox/frame_util.h"

namespace cor::testing_support {

namespace {

constexpr int32_t kBlock = 16;
constexpr int32_t kColumns = kCodeFrameSize / kBlock;  // 8
// Two bands of 4 rows by 8 columns give 32 bits each and fill the 128-pixel square.
constexpr int32_t kBandRows = 4;
constexpr uint8_t kBlack = 16, kWhite = 235;

// Packs the clip index into the low 8 bits and the time into the upper 24, so clip 3 at 1000 ms
// becomes 0x0003E803. Larger values wrap: times repeat after 16777215 ms, and clip -1 reads back
// as 255.
uint32_t Bits(const FrameCode& c) {
  return (static_cast<uint32_t>(c.clipIndex) & 0xff) | ((static_cast<uint32_t>(c.mediaTimeMs) & 0xffffff) << 8);
}

FrameCode FromBits(uint32_t bits) { return {static_cast<int32_t>(bits & 0xff), static_cast<int64_t>(bits >> 8)}; }

void PaintLuma(const CodePair& codes, uint8_t* luma, int32_t stride) {
  const uint32_t bands[2] = {Bits(codes.first), Bits(codes.second)};
  for (int32_t y = 0; y < kCodeFrameSize; ++y) {
    const int32_t row = y / kBlock;
    const uint32_t bits = bands[row / kBandRows];
    for (int32_t x = 0; x < kCodeFrameSize; ++x) {
      // Bits run left to right, then down, lowest first. The pixel at x=40, y=80 is in row 5,
      // column 2, hence bit 1 * 8 + 2 = 10 of the second band.
      const int32_t bit = (row % kBandRows) * kColumns + x / kBlock;
      luma[y * stride + x] = (bits >> bit) & 1 ? kWhite : kBlack;
    }
  }
}

std::shared_ptr<Error> Planted(const std::string& slot) {
  return MakeError(-1, "TestFrameRender", "planted failure of " + slot);
}

}  // namespace

FrameCode CodeOf(const MediaPosition& p) { return {p.clipIndex, p.mediaTimeMs}; }

std::shared_ptr<AVFrame> MakeCodeFrame(const CodePair& codes, int64_t pts) {
  auto f = NewVideoFrame(kCodeFrameSize, kCodeFrameSize, AV_PIX_FMT_YUV420P, 32);
  PaintLuma(codes, f->data[0], f->linesize[0]);
  for (int32_t y = 0; y < kCodeFrameSize / 2; ++y) {
    // Neutral chroma keeps the picture gray, so the code lives in luma alone.
    std::memset(f->data[1] + y * f->linesize[1], 128, kCodeFrameSize / 2);
    std::memset(f->data[2] + y * f->linesize[2], 128, kCodeFrameSize / 2);
  }
  f->pts = pts;
  return f;
}

cv::Mat MakeCodeMat(const CodePair& codes, bool i420) {
  if (i420) {
    // I420 in a single-channel mat: 128 luma rows followed by 64 rows' worth of chroma, preset to
    // neutral 128.
    cv::Mat m(kCodeFrameSize * 3 / 2, kCodeFrameSize, CV_8UC1, cv::Scalar(128));
    PaintLuma(codes, m.data, static_cast<int32_t>(m.step));
    return m;
  }
  cv::Mat gray(kCodeFrameSize, kCodeFrameSize, CV_8UC1);
  PaintLuma(codes, gray.data, static_cast<int32_t>(gray.step));
  cv::Mat bgr;
  cv::Mat planes[3] = {gray, gray, gray};
  cv::merge(planes, 3, bgr);
  return bgr;
}

CodePair ReadCodes(const uint8_t* luma, int32_t stride) {
  uint32_t bands[2] = {0, 0};
  for (int32_t row = 0; row < 2 * kBandRows; ++row) {
    for (int32_t col = 0; col < kColumns; ++col) {
      int32_t sum = 0;
      // Only the middle 8x8 pixels of a block are averaged, so blur or ringing at block edges
      // doesn't flip a bit. The threshold of 128 lies well between 16 and 235.
      for (int32_t y = row * kBlock + 4; y < row * kBlock + 12; ++y) {
        for (int32_t x = col * kBlock + 4; x < col * kBlock + 12; ++x) sum += luma[y * stride + x];
      }
      if (sum / 64 > 128) bands[row / kBandRows] |= 1u << ((row % kBandRows) * kColumns + col);
    }
  }
  return {FromBits(bands[0]), FromBits(bands[1])};
}

CodePair ReadCodes(const AVFrame& frame) { return ReadCodes(frame.data[0], frame.linesize[0]); }

// Needs exactly three channels, as split writes into three planes. The blocks are gray, so green
// alone serves as luma.
CodePair ReadCodesBgr(const cv::Mat& bgr) {
  cv::Mat planes[3];
  cv::split(bgr, planes);
  return ReadCodes(planes[1].data, static_cast<int32_t>(planes[1].step));
}

// Fails one call only: n counts from zero over the matching calls made after this one. With n = 1
// the first passes, the second fails and the third passes. An empty slot matches every call, and a
// negative n turns failures off.
void TestFrameRender::FailAt(const std::string& slot, int32_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  failSlot_ = slot;
  failAt_ = n;
  seen_ = 0;
}

std::vector<TestFrameRender::Call> TestFrameRender::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<TestFrameRender::Call> TestFrameRender::CallsOf(const std::string& slot) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Call> out;
  for (const auto& c : calls_) {
    if (c.slot == slot) out.push_back(c);
  }
  return out;
}

bool TestFrameRender::Record(Call call) {
  if (call.unit) {
    // Source times are copied now because the unit is shared and its metadata may change after the
    // call. -1 marks a sample that is null or has no metadata.
    for (const auto& s : call.unit->samples) call.metaPts.push_back(s && s->GetMeta() ? s->GetMeta()->srcTime : -1);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  bool fail = false;
  // The counter moves only for matching calls, and must be compared before the call is moved into
  // the log. A failed call is logged too.
  if (failAt_ >= 0 && (failSlot_.empty() || failSlot_ == call.slot)) fail = seen_++ == failAt_;
  calls_.push_back(std::move(call));
  return fail;
}

int32_t TestFrameRender::GetFrameInsertType(double, double, double) {
  // The result is dropped, as in the void slots, so a failure planted here has no effect, yet the
  // call still counts when the slot is empty.
  Record({"GetFrameInsertType"});
  return frameInsertType;
}

bool TestFrameRender::UpdateDiscardedSample(const MediaPosition& position, const std::shared_ptr<MediaUnit>& unit,
                                            double rate, double speed) {
  Call c{"UpdateDiscardedSample", position};
  c.unit = unit;
  c.rate = rate;
  c.speed = speed;
  return !Record(std::move(c));
}

bool TestFrameRender::UpdateSample(const std::shared_ptr<MediaUnit>& unit) {
  Call c{"UpdateSample"};
  c.unit = unit;
  return !Record(std::move(c));
}

std::shared_ptr<Error> TestFrameRender::RenderMediaSample(const MediaPosition& position,
                                                          std::shared_ptr<MediaSample>& out,
                                                          int32_t insertFollows, const RenderHint& hint) {
  Call c{"RenderMediaSample", position};
  c.insertFollows = insertFollows;
  c.hint = hint;
  // On a planted failure out is left untouched.
  if (Record(std::move(c))) return Planted("RenderMediaSample");
  out = std::make_shared<MediaSample>(MakeCodeFrame({CodeOf(position), CodeOf(position)}, 0));
  return nullptr;
}

std::shared_ptr<Error> TestFrameRender::RenderToMat(const MediaPosition& position, std::shared_ptr<cv::Mat>& out) {
  if (Record({"RenderToMat", position})) return Planted("RenderToMat");
  // Insert type 1 selects the single-channel I420 layout, otherwise BGR; MatToMediaSample tells
  // them apart by channel count.
  out = std::make_shared<cv::Mat>(MakeCodeMat({CodeOf(position), CodeOf(position)}, frameInsertType == 1));
  return nullptr;
}

void TestFrameRender::WillRenderTurnBack(void*, void*, void*) { Record({"WillRenderTurnBack"}); }

std::shared_ptr<Error> TestFrameRender::RenderTurnBackMediaSample(const MediaPosition& position,
                                                                  const std::shared_ptr<MediaSample>& in,
                                                                  std::shared_ptr<MediaSample>& out) {
  if (Record({"RenderTurnBackMediaSample", position})) return Planted("RenderTurnBackMediaSample");
  // The input's pts is carried over, or 0 without an input frame, while the picture shows the
  // requested position.
  const int64_t pts = in && in->GetFrame() ? in->GetFrame()->pts : 0;
  out = std::make_shared<MediaSample>(MakeCodeFrame({CodeOf(position), CodeOf(position)}, pts));
  return nullptr;
}

void TestFrameRender::ClipExtensionCVMatEnd(const MediaPosition& record, cv::Mat&,
                                            const std::shared_ptr<MediaPosition>&) {
  Record({"ClipExtensionCVMatEnd", record});
}

std::shared_ptr<Error> TestFrameRender::MatToMediaSample(std::shared_ptr<MediaSample>& out,
                                                         const std::shared_ptr<MediaPosition>& position,
                                                         const cv::Mat& image) {
  Call c{"MatToMediaSample"};
  if (position) c.position = *position;
  if (Record(std::move(c))) return Planted("MatToMediaSample");
  // The codes come from the image and not from position, so the new sample shows which mat was
  // really passed in.
  const CodePair codes = image.channels() == 3 ? ReadCodesBgr(image) : ReadCodes(image.data, static_cast<int32_t>(image.step));
  out = std::make_shared<MediaSample>(MakeCodeFrame(codes, 0));
  return nullptr;
}

std::shared_ptr<Error> TestFrameRender::RenderCutMediaSample(const MediaPosition& outgoingPosition,
                                                             const std::shared_ptr<MediaUnit>&,
                                                             const MediaPosition& incomingPosition,
                                                             const std::shared_ptr<MediaUnit>& incoming,
                                                             std::shared_ptr<MediaSample>& out) {
  Call c{"RenderCutMediaSample", outgoingPosition, incomingPosition};
  c.unit = incoming;
  if (Record(std::move(c))) return Planted("RenderCutMediaSample");
  // Outgoing goes in the upper band and incoming in the lower, so a swapped pair shows up when
  // read back.
  out = std::make_shared<MediaSample>(MakeCodeFrame({CodeOf(outgoingPosition), CodeOf(incomingPosition)}, 0));
  return nullptr;
}

void TestFrameRender::EndCutRender(void*, void*, void*) { Record({"EndCutRender"}); }

void TestFrameRender::ClipFinished() { Record({"ClipFinished"}); }

bool TestFrameRender::Init() { return !Record({"Init"}); }

// Returns null for a missing frame or a format other than planar 4:2:0. Expansion to full range
// moves 16 to about 0 and 235 to about 255, still on either side of the reading threshold.
std::shared_ptr<cv::Mat> BgrFrameMapper::MapMediaSample2CVMat(const std::shared_ptr<AVFrame>& frame) {
  if (!frame || frame->format != AV_PIX_FMT_YUV420P) return nullptr;
  auto m = std::make_shared<cv::Mat>(frame->height, frame->width, CV_8UC3);
  // libyuv's RGB24 is B, G, R in memory.
  libyuv::I420ToRGB24(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1], frame->data[2],
                      frame->linesize[2], m->data, static_cast<int>(m->step), frame->width, frame->height);
  return m;
}

std::shared_ptr<AVFrame> BgrFrameMapper::MapCVMat2MediaSample(const cv::Mat& image) {
  // Odd sizes are refused because chroma is halved both ways.
  if (image.empty() || image.type() != CV_8UC3 || image.cols % 2 || image.rows % 2) return nullptr;
  auto f = NewVideoFrame(image.cols, image.rows, AV_PIX_FMT_YUV420P, 32);
  if (!f) return nullptr;
  libyuv::RGB24ToI420(image.data, static_cast<int>(image.step), f->data[0], f->linesize[0], f->data[1],
                      f->linesize[1], f->data[2], f->linesize[2], image.cols, image.rows);
  return f;
}

}  // namespace cor::testing_support
