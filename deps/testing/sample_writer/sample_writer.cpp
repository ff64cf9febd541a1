/*
 * Builds sample camera videos and photos: ffmpeg, run as a child process, encodes a generated
 * fisheye test pattern or a sequence of images, and a trailer of metadata and gyro samples is
 * appended to the result. MakeVideo and MakePhoto encode into an aside file, and Finish adds the
 * trailer through AppendTrailer before the commit, so a file whose encoding or trailer failed is
 * not moved to the destination. The metadata and the gyro share one clock in milliseconds, on
 * which the first frame stands at 1000.
 */
#include "sample_writer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "extra_info/cpp_json_serializer.h"
#include "extra_info/cpp_pb_serializer.h"
#include "extra_info/gyro_data_parser.h"
#include "extra_info/io_tool.h"
#include "extra_info/metadata_keys.h"
#include "knifebase/AsideFile.h"

extern char** environ;

namespace corv_sample {
namespace {

namespace k = extra_info::keys;
using extra_info::MetadataValue;

// Runs a program with fixed arguments (no shell); returns its exit status.
int Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // ffmpeg reads its standard input for key commands, so without this it could take input meant
  // for the calling program.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  // A child ended by a signal has no exit status, so it counts as -1, like a failed spawn or wait.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two fisheye-like discs side by side: a test pattern masked to a circle,
// the second lens mirrored.
std::string DualFisheyeFilter(const SampleOptions& o, const char* pix_fmt) {
  const int s = o.lens_size;
  char buf[1024];
  // Pixels within W/2-2 of the centre keep the pattern, the rest become black (luma 16, chroma
  // 128). With a lens size of 960 the disc has a radius of 478, and two halves side by side make
  // 1920 x 960. The second half also has its hue turned by 90 degrees, which tells the lenses
  // apart. The callers map the output by its label [v].
  std::snprintf(buf, sizeof(buf),
                "testsrc2=size=%dx%d:rate=%d/%d,format=yuv444p,"
                "geq=lum='if(lt(hypot(X-W/2,Y-H/2),W/2-2),lum(X,Y),16)':"
                "cb='if(lt(hypot(X-W/2,Y-H/2),W/2-2),cb(X,Y),128)':"
                "cr='if(lt(hypot(X-W/2,Y-H/2),W/2-2),cr(X,Y),128)',"
                "%s,format=%s[v]",
                s, s, o.fps, o.fps_den, o.single_lens ? "null" : "split[a][b];[b]hflip,hue=h=90[c];[a][c]hstack=inputs=2",
                pix_fmt);
  return buf;
}

// A number with three decimals and a full stop, whatever the locale of the
// program the writer is linked into.
std::string Fixed3(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed, 3);
  return std::string(buf, r.ptr);
}

std::string LensOffsetText(const SampleOptions& o) {
  if (!o.offset.empty()) return o.offset;
  // Two lenses, each radius, centre x and y, yaw, pitch and roll, then the
  // image size and the lens code: two circles of the lens size side by side,
  // back to back, of the lens type the synthetic camera's lenses have (16,
  // camera type 2), which the lens tables know.
  const int s = o.lens_size;
  // For a lens size of 960 the first lens gets radius 480.000 and centre 480.000, 480.000; the
  // second gets the same radius, centre 1440.000, 480.000 and a last angle of 180.000. The image
  // size is then 1920_960.
  const std::string r = Fixed3(s / 2.0);
  return "2_" + r + "_" + r + "_" + r + "_0.000_0.000_0.000_" + r + "_" + Fixed3(s * 1.5) + "_" + r +
         "_0.000_0.000_180.000_" + std::to_string(2 * s) + "_" + std::to_string(s) + "_" +
         std::to_string(kSampleLensCode);
}

bool FromImages(const SampleOptions& o) { return !o.image_sequence.empty(); }

void PutCommonKeys(extra_info::MetadataContainer& meta, const SampleOptions& o, bool video) {
  meta.Set(k::kSerialNumber, MetadataValue("CVS0000001"));
  meta.Set(k::kCameraType, MetadataValue(o.camera.empty() ? std::string("Corvana Sample Duo") : o.camera));
  meta.Set(k::kFwVersion, MetadataValue("v1.0.0_sample"));
  meta.Set(k::kFileType, MetadataValue(video ? "video" : "photo"));
  if (o.write_offset) meta.Set(k::kOffset, MetadataValue(LensOffsetText(o)));
  meta.Set(k::kCreationTime, MetadataValue(uint64_t(1766102400000ull)));
  int32_t dim[2] = {o.single_lens ? o.lens_size : 2 * o.lens_size, o.lens_size};
  if (FromImages(o)) {
    dim[0] = o.width;
    dim[1] = o.height;
  }
  meta.Set(k::kDimension, MetadataValue(dim, sizeof(dim)));
  meta.Set(k::kIsSelfie, MetadataValue(false));
  double gps[3] = {22.5431, 114.0579, 12.5};
  meta.Set(k::kGps, MetadataValue(gps, sizeof(gps)));
  if (video) {
    meta.Set(k::kFrameRate, MetadataValue(int32_t(o.fps / o.fps_den)));
    // Whole frames, rounded down: 10 seconds at 30000/1001 give 299 frames, a total time of 9976
    // ms and a frame rate key of 29. The product below is 64-bit because 5000 frames at that rate
    // already exceed 32 bits.
    const uint32_t frames = FromImages(o) ? uint32_t(o.frames) : uint32_t(o.seconds * o.fps / o.fps_den);
    meta.Set(k::kTotalTime, MetadataValue(uint32_t(uint64_t(frames) * 1000 * o.fps_den / o.fps)));
    meta.Set(k::kTotalFrames, MetadataValue(frames));
    // The gyro samples are timed against this value, so GivenGyro and AnalyticGyro have to change
    // with it.
    meta.Set(k::kFirstFrameTimestamp, MetadataValue(int64_t(1000)));
    if (o.sweep_time_ms != 0.0) {
      meta.Set(k::kGyroDelayTime, MetadataValue(0.0));
      meta.Set(k::kSweepTime, MetadataValue(o.sweep_time_ms));
    }
  }
}

// The given 200 Hz rates with the given accelerometer readings, or gravity
// straight down without them, from `lead` ms before the first frame.
std::vector<uint8_t> GivenGyro(const std::vector<std::array<double, 3>>& rates,
                               const std::vector<std::array<double, 3>>& accels, int lead) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < rates.size(); ++i) {
    extra_info::GyroSample s;
    // Samples are 5 ms apart. With a lead of 100 the first stands at 900 and sample 20 at 1000,
    // the time of the first frame.
    s.timestamp = 1000 - lead + static_cast<int64_t>(i) * 5;
    s.accel[2] = -1.0;
    if (i < accels.size()) {
      for (int a = 0; a < 3; ++a) s.accel[a] = accels[i][a];
    }
    for (int a = 0; a < 3; ++a) s.gyro[a] = rates[i][a];
    // The struct goes out as it lies in memory, so the layout of GyroSample is the layout of the
    // gyro data.
    const auto* p = reinterpret_cast<const uint8_t*>(&s);
    out.insert(out.end(), p, p + sizeof(s));
  }
  return out;
}

// Analytic gyro: 200 Hz, a slow sinusoidal wobble around gravity.
std::vector<uint8_t> AnalyticGyro(int seconds) {
  std::vector<uint8_t> out;
  // One second gives 200 samples, timed 1000 to 1995, and the sine terms repeat once a second.
  const int count = seconds * 200;
  for (int i = 0; i < count; ++i) {
    extra_info::GyroSample s;
    const double t = i * 0.005;
    s.timestamp = 1000 + i * 5;
    s.accel[0] = 0.01 * std::sin(2 * M_PI * t);
    s.accel[1] = 0.0;
    s.accel[2] = -1.0;
    s.gyro[0] = 0.1 * std::sin(2 * M_PI * t);
    s.gyro[1] = 0.2 * std::cos(2 * M_PI * t);
    s.gyro[2] = 0.05;
    const auto* p = reinterpret_cast<const uint8_t*>(&s);
    out.insert(out.end(), p, p + sizeof(s));
  }
  return out;
}

// The sample's trailer appended to its aside file, which then takes its
// place.
int Finish(knife::AsideFile& aside, const SampleOptions& o, bool video, std::string& error) {
  int rc = AppendTrailer(aside.path(), o, video, error);
  if (rc != 0) {
    aside.Discard();
    return rc;
  }
  const std::string path = aside.destination();
  if (!aside.Commit()) {
    error = "cannot move the sample to " + path + ": " + std::strerror(errno);
    return 1;
  }
  return 0;
}

// A file of this writer's own beside `path` (named with `extension`, as
// ffmpeg is told the format anyway); a killed run's is removed by the next.
bool CreateAside(knife::AsideFile& aside, const std::string& path, const char* extension, std::string& error) {
  if (aside.Create(path, extension)) return true;
  error = "cannot write " + path + ": " + std::strerror(errno);
  return false;
}

}  // namespace

// Writes into the file at path directly; keeping a half-written trailer out of sight is up to the
// caller, as Finish does with its aside file.
int AppendTrailer(const std::string& path, const SampleOptions& o, bool video, std::string& error) {
  extra_info::FileSource source(path);
  extra_info::IOTool tool(&source);
  int rc = tool.Create(o.trailer_version);
  if (rc != 0) {
    error = "creating the trailer failed: " + std::to_string(rc);
    return rc;
  }
  // Kept under its own name because the branch for the older trailer wraps the gyro data with this
  // serializer even when the metadata goes out as JSON.
  auto pb = std::make_shared<extra_info::CppPbSerializer>();
  std::shared_ptr<extra_info::MetadataSerializer> serializer = pb;
  if (o.trailer_version == 2) serializer = std::make_shared<extra_info::CppJsonSerializer>();
  extra_info::MetadataContainer meta(serializer);
  PutCommonKeys(meta, o, video);
  for (const auto& [key, bytes] : o.extra_metadata) meta.Set(key, MetadataValue(bytes));
  std::string block;
  meta.Serialize(block);

  // A photo has no duration, so its analytic gyro covers one second. Given rates replace the
  // analytic ones for both kinds of file.
  const std::vector<uint8_t> gyro =
      o.gyro_rates.empty() ? AnalyticGyro(video ? o.seconds : 1)
                           : GivenGyro(o.gyro_rates, o.gyro_accels, o.gyro_lead_ms);
  if (o.trailer_version == 3) {
    extra_info::FrameEntry e{extra_info::FrameTypeMetadata, extra_info::FrameFormatProtobuf, 0, 0};
    rc = tool.ReplaceFrame(e, block.data(), static_cast<int32_t>(block.size()));
    if (rc == 0 && o.write_gyro) {
      extra_info::FrameEntry g{extra_info::FrameTypeGyro, extra_info::FrameFormatRaw, 0, 0};
      rc = tool.ReplaceFrame(g, gyro.data(), static_cast<int32_t>(gyro.size()));
    }
    // Extra blocks are written in this branch only. The check in the loop stops at the first
    // failure, including one from the metadata or gyro above, and keeps its code for the message.
    for (const auto& [type, bytes] : o.extra_blocks) {
      if (rc != 0) break;
      extra_info::FrameEntry b{static_cast<uint8_t>(type), extra_info::FrameFormatRaw, 0, 0};
      rc = tool.WriteFrame(b, bytes.data(), static_cast<int32_t>(bytes.size()));
    }
  } else {
    if (o.write_gyro) {
      std::string wrapped;
      pb->SerializeGyroData(gyro, 1000, 2, wrapped);
      extra_info::FrameEntry g{extra_info::FrameTypeGyro, extra_info::FrameFormatProtobuf, 0, 0};
      rc = tool.ReplaceFrame(g, wrapped.data(), static_cast<int32_t>(wrapped.size()));
    }
    if (rc == 0) {
      extra_info::FrameEntry e{extra_info::FrameTypeMetadata, extra_info::FrameFormatJson, 0, 0};
      rc = tool.ReplaceFrame(e, block.data(), static_cast<int32_t>(block.size()));
    }
  }
  if (rc != 0) error = "writing the trailer failed: " + std::to_string(rc);
  return rc;
}

// The lavfi expression of the sample's audio track.
static std::string AudioSource(const SampleOptions& o) {
  return o.audio_source.empty() ? "anullsrc=r=48000:cl=stereo" : o.audio_source;
}

// Takes "30" or "30000/1001" and leaves num and den untouched unless the whole text is valid and
// the rate lies within low and high, both included.
bool ParseFrameRate(const std::string& text, double low, double high, int& num, int& den) {
  const std::size_t slash = text.find('/');
  const auto whole = [](const char* begin, const char* end, int& out) {
    int value = 0;
    const auto r = std::from_chars(begin, end, value);
    // from_chars skips no blanks and takes no plus sign, and r.ptr != end refuses leftovers, so
    // "30fps", "30/" and "1/2/3" all fail. The lower limit of 1 also rules out a zero divisor.
    if (r.ec != std::errc() || r.ptr != end || value < 1 || value > 1000000) return false;
    out = value;
    return true;
  };
  int n = 0, d = 1;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (slash == std::string::npos ? !whole(begin, end, n)
                                 : !whole(begin, begin + slash, n) || !whole(begin + slash + 1, end, d))
    return false;
  const double rate = static_cast<double>(n) / d;
  if (!(rate >= low && rate <= high)) return false;
  num = n;
  den = d;
  return true;
}

// The output goes to ffmpeg as "file:" plus the path, so that a name that
// starts with "-" or looks like a URL stays a local file name.
int MakeVideo(const std::string& path, const SampleOptions& o, std::string& error) {
  // A multiple of 5 puts a sample exactly on the first frame at 1000; a lead of 7 would give 993,
  // 998 and 1003. The limit of 1000 keeps the first timestamp from going below zero.
  if (o.gyro_lead_ms < 0 || o.gyro_lead_ms % 5 != 0 || o.gyro_lead_ms > 1000) {
    error = "the gyro lead is a multiple of 5 ms from 0 to 1000";
    return 1;
  }
  // A rate below one, such as 1/2, would become 0 in the whole-number frame rate key, and
  // PutCommonKeys divides by both values.
  if (o.fps < 1 || o.fps_den < 1 || o.fps < o.fps_den) {
    error = "the frame rate is at least 1 frame per second";
    return 1;
  }
  knife::AsideFile aside;
  if (!CreateAside(aside, path, ".mp4", error)) return 1;
  const std::string tmp = aside.path();
  const std::string rate = std::to_string(o.fps) + "/" + std::to_string(o.fps_den);
  // Tested before the image branch, so motion JPEG handles both picture sources. The raw stream
  // holds no audio, so a plain frame limit is enough here.
  if (o.motion_jpeg) {
    const int frames = FromImages(o) ? o.frames : o.seconds * o.fps / o.fps_den;
    std::vector<std::string> args = {o.ffmpeg, "-hide_banner", "-loglevel", "error", "-y"};
    if (FromImages(o)) {
      args.insert(args.end(), {"-framerate", rate, "-start_number", "0", "-i", "file:" + o.image_sequence, "-vf",
                               "format=yuvj420p"});
    } else {
      args.insert(args.end(), {"-filter_complex", DualFisheyeFilter(o, "yuvj420p"), "-map", "[v]"});
    }
    args.insert(args.end(), {"-frames:v", std::to_string(frames), "-c:v", "mjpeg", "-q:v", "3", "-f", "mjpeg",
                             "file:" + tmp});
    const int rc = Run(args);
    if (rc != 0) {
      error = "ffmpeg failed to encode the motion-JPEG stream (status " + std::to_string(rc) + ")";
      aside.Discard();
      return rc == 0 ? 1 : rc;
    }
    return Finish(aside, o, true, error);
  }
  if (FromImages(o)) {
    if (o.frames < 1 || o.width < 2 || o.height < 2 || o.fps < 1) {
      error = "an image sequence needs frames, a size and a frame rate";
      return 1;
    }
    // Near-lossless, so that decoded frames stay close to the images. Both
    // streams are cut by filters to the frames' length: an output frame
    // limit would end the file before the audio has caught up.
    const std::string seconds = std::to_string(static_cast<double>(o.frames) * o.fps_den / o.fps);
    // The images are input 0 and the audio is input 1, hence the two maps. For 100 frames at
    // 30000/1001 the audio is cut at 3.336667 seconds.
    int rc = Run({o.ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-framerate", rate,
                  "-start_number", "0", "-i", "file:" + o.image_sequence, "-f", "lavfi", "-i",
                  AudioSource(o), "-map", "0:v", "-map", "1:a", "-vf",
                  "trim=end_frame=" + std::to_string(o.frames), "-af", "atrim=end=" + seconds, "-c:v",
                  "libx264", "-preset", "veryfast", "-crf", "8", "-pix_fmt", "yuv420p", "-c:a", "aac", "-f",
                  "mp4", "file:" + tmp});
    if (rc != 0) {
      error = "ffmpeg failed to encode the image sequence (status " + std::to_string(rc) + ")";
      aside.Discard();
      return rc == 0 ? 1 : rc;
    }
    return Finish(aside, o, true, error);
  }
  // Here the audio is input 0 and the picture comes from the filter graph. The pattern and the
  // default silence have no end of their own, so -t sets the length.
  int rc = Run({o.ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                AudioSource(o), "-filter_complex", DualFisheyeFilter(o, "yuv420p"), "-map", "[v]",
                "-map", "0:a", "-t", std::to_string(o.seconds), "-c:v", "libx264", "-preset",
                "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "-f", "mp4", "file:" + tmp});
  if (rc != 0) {
    error = "ffmpeg failed to encode the sample video (status " + std::to_string(rc) + ")";
    aside.Discard();
    return rc == 0 ? 1 : rc;
  }
  return Finish(aside, o, true, error);
}

int MakePhoto(const std::string& path, const SampleOptions& o, std::string& error) {
  knife::AsideFile aside;
  if (!CreateAside(aside, path, ".jpg", error)) return 1;
  const std::string tmp = aside.path();
  // The limit of one frame ends a pattern that would otherwise run on.
  int rc = Run({o.ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-filter_complex",
                DualFisheyeFilter(o, "yuvj420p"), "-map", "[v]", "-frames:v", "1", "-c:v", "mjpeg", "-q:v", "3",
                "-f", "image2", "file:" + tmp});
  if (rc != 0) {
    error = "ffmpeg failed to encode the sample photo (status " + std::to_string(rc) + ")";
    aside.Discard();
    return rc == 0 ? 1 : rc;
  }
  // With video false the trailer gets no frame rate, frame count or timing keys.
  return Finish(aside, o, false, error);
}

}  // namespace corv_sample
