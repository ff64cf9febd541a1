/*
 * Makes the media files the clip cache tests share and lists their frames for comparison. The
 * first Files() call runs ffmpeg into a temporary folder, and later calls return the same paths.
 * ProbeFrames asks ffprobe, so expected times don't depend on the decoders under test.
 */
#include "cache_clip_fixtures.h"

#include <cstdlib>
#include <filesystem>

#include "cache_test_util.h"
#include "media_fixtures.h"

namespace cliptest {

const ClipFiles& Files() {
  static const ClipFiles files = [] {
    ClipFiles f;
    f.dir = cachetest::MakeTempDir("clipcache");
    // Static because the exit handler must be a plain function pointer and so can't capture.
    static std::string cleanup = f.dir;
    std::atexit([] { std::filesystem::remove_all(cleanup); });
    const std::string ff = "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x320:rate=30 -t 2 ";
    // Without B-frames or scene-cut key frames, the 60 frames have key frames at exactly 0, 15, 30
    // and 45.
    const std::string h264 =
        " -c:v libx264 -pix_fmt yuv420p -g 15 -bf 0 -sc_threshold 0"
        " -video_track_timescale 15360 -movie_timescale 15360 ";
    f.video = f.dir + "/video.mp4";
    zvtest::Run(ff + h264 + f.video);
    f.later = f.dir + "/later.mp4";
    zvtest::Run(ff + "-vf setpts=PTS+2" + h264 + f.later);
    f.noVideo = f.dir + "/tone.m4a";
    zvtest::Run("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -c:a aac " +
                f.noVideo);
    return f;
  }();
  return files;
}

std::vector<ProbedFrame> ProbeFrames(const std::string& file) {
  auto j = zvtest::FfprobeJson("-select_streams v:0 -show_frames -show_entries frame=pts,key_frame",
                               file);
  std::vector<ProbedFrame> frames;
  for (const auto& fr : j["frames"])
    frames.push_back(ProbedFrame{fr["pts"].get<int64_t>(), fr["key_frame"].get<int>() == 1});
  return frames;
}

}  // namespace cliptest
