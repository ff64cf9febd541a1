/*
 * Makes the decode fixtures with the ffmpeg program and gives the decode tests their shared steps.
 * Clips are written into the folder that Media() owns, once per process, and their paths are
 * handed out by reference. A test typically passes a path to MakeReaderRig, drains the rig's
 * output into a list of frames, and digests each frame for comparison. Set-up failures throw,
 * while a decode error during draining is recorded as a test failure.
 */
#include "decode_test_util.h"

#include <gtest/gtest.h>

#include <stdexcept>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace zvtest {
namespace {

DecodeFiles Generate() {
  DecodeFiles f;
  const std::string dir = Media().dir;  // shares the fixture folder and its clean-up
  const std::string ff = "ffmpeg -nostdin -v error -y ";
  f.mjpeg_avi = dir + "/dec_mjpeg.avi";
  Run(ff + "-f lavfi -i testsrc=size=96x64:rate=25 -frames:v 12 -c:v mjpeg -pix_fmt yuvj420p " +
      f.mjpeg_avi);
  f.mjpeg422_avi = dir + "/dec_mjpeg422.avi";
  Run(ff + "-f lavfi -i testsrc=size=96x64:rate=25 -frames:v 12 -c:v mjpeg -pix_fmt yuvj422p " +
      f.mjpeg422_avi);
  f.h264_gop = dir + "/dec_gop.mp4";
  // At 10 fps, -g 20 puts key frames at 0, 2, 4, 6, 8 and 10 s. The minimum interval and the zero
  // scene-cut threshold keep libx264 from adding others. Both lavfi sources are endless, so -t is
  // what ends the file.
  Run(ff + "-f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=48000 "
           "-t 12 -c:v libx264 -pix_fmt yuv420p -g 20 -keyint_min 20 -sc_threshold 0 -bf 0 "
           "-c:a aac " + f.h264_gop);
  f.h264_ref1 = dir + "/dec_ref1.mp4";
  Run(ff + "-f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v libx264 -pix_fmt yuv420p -bf 0 "
           "-refs 1 " + f.h264_ref1);
  f.h264_ref4 = dir + "/dec_ref4.mp4";
  Run(ff + "-f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v libx264 -pix_fmt yuv420p -bf 2 "
           "-refs 4 " + f.h264_ref4);
  f.hevc_nob = dir + "/dec_hevc_nob.mp4";
  Run(ff + "-f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v libx265 -pix_fmt yuv420p "
           "-x265-params log-level=none:bframes=0 " + f.hevc_nob);
  f.audio_only = dir + "/dec_audio.m4a";
  Run(ff + "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -c:a aac " + f.audio_only);
  return f;
}

}  // namespace

const DecodeFiles& DecodeMedia() {
  // A function-local static: the first call runs ffmpeg, and later calls return the same object.
  static const DecodeFiles files = Generate();
  return files;
}

std::string CaptureLog(const std::function<void()>& f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  f();
  // Standard output comes first, then standard error, so the order between the two streams is
  // lost.
  std::string out = testing::internal::GetCapturedStdout();
  out += testing::internal::GetCapturedStderr();
  return out;
}

size_t CountOf(const std::string& text, const std::string& needle) {
  size_t n = 0;
  // Resuming at p + 1 counts overlapping matches: "aa" occurs twice in "aaa".
  for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
  return n;
}

std::string FrameMd5Hex(const AVFrame* frame) {
  const auto fmt = static_cast<AVPixelFormat>(frame->format);
  // Alignment 1 drops the row padding in linesize, so a 96x64 yuvj420p frame packs into 9216
  // bytes.
  int size = av_image_get_buffer_size(fmt, frame->width, frame->height, 1);
  std::vector<uint8_t> buf(size);
  av_image_copy_to_buffer(buf.data(), size, frame->data, frame->linesize, fmt, frame->width,
                          frame->height, 1);
  return Md5Hex(buf.data(), size);
}

ReaderRig MakeReaderRig(const std::string& url, int media_type,
                        std::map<cor::OutputSettingKey, cor::any> settings) {
  ReaderRig rig;
  rig.asset = std::make_shared<cor::MediaAsset>(url);
  auto err = rig.asset->Load(cor::kNoNetworkId);
  if (err) throw std::runtime_error("load failed: " + url);
  auto tracks = rig.asset->GetTracksWithMediaType(media_type);
  if (tracks.empty()) throw std::runtime_error("no track: " + url);
  rig.track = tracks[0];
  rig.reader = std::make_shared<cor::MediaAssetReader>(rig.asset);
  rig.output = std::make_shared<cor::MediaAssetReaderFrameOutput>(rig.track, settings, nullptr);
  rig.reader->AddOutput(rig.output);
  // Reading starts only once the output has been added.
  rig.reader->StartReading();
  return rig;
}

std::vector<std::shared_ptr<AVFrame>> DrainFrames(cor::MediaAssetReaderFrameOutput& output) {
  std::vector<std::shared_ptr<AVFrame>> frames;
  // The bound ends the loop even if the output yields samples forever.
  for (int guard = 0; guard < 100000; ++guard) {
    std::shared_ptr<cor::MediaSample> s;
    auto err = output.NextSample(s);
    if (err) {
      ADD_FAILURE() << "NextSample: " << *err;
      break;
    }
    // No error and no sample together mean the end of the stream.
    if (!s) break;
    frames.push_back(s->GetFrame());
  }
  return frames;
}

}  // namespace zvtest
