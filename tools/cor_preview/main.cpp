// cor_preview: plays a media or camera file headless through the preview
// player. Video frames are hashed, not shown; audio goes to OpenAL. One line
// per presented frame: wall ms, media ms, clip, source ms and the frame's md5
// as `ffmpeg -f framemd5` prints it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/md5.h>
}

#include "av_toolbox/demuxer.h"
#include "av_toolbox/media_sample.h"
#include "av_toolbox/mjpeg_demuxer.h"
#include "editor2/preview2/Previewer2.h"
#include "editor2/preview2/VideoTrackReader.h"
#include "extra_info/io_tool.h"
#include "llog/program_help.h"
#include "player/ClipConfig.h"
#include "player/RenderTrack.h"

namespace {

// Returns 2, the exit status for bad arguments, so main can print the usage and leave with a
// single return.
int Usage() {
  std::cerr << "usage: cor_preview FILE [--start MS] [--rate R] [--seek MS,...] [--seek-gap MS]\n"
               "                   [--step N] [--seconds S] [--log FILE]\n";
  return 2;
}

// Copies the planes into one buffer with alignment 1, so the padding at the end of each row in
// linesize never enters the hash. A 4 x 2 yuv420p frame hashes 8 + 2 + 2 = 12 bytes. A format or
// size that FFmpeg cannot measure gives an empty string.
std::string FrameMd5(const AVFrame* f) {
  const auto format = static_cast<AVPixelFormat>(f->format);
  const int size = av_image_get_buffer_size(format, f->width, f->height, 1);
  if (size <= 0) return "";
  std::vector<uint8_t> buf(size);
  av_image_copy_to_buffer(buf.data(), size, f->data, f->linesize, format, f->width, f->height, 1);
  uint8_t digest[16];
  av_md5_sum(digest, buf.data(), size);
  char hex[33];
  // Each call writes two digits and a terminator that the next call overwrites; the last
  // terminator lands in hex[32], hence 33 bytes.
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

// The bytes of the file that hold media: a camera file's trailer excluded.
int64_t MediaSize(const std::string& path) {
  // 0 stands both for a file that does not open and for one without a positive trailer start; main
  // then sets no media size on the clip.
  extra_info::FileSource source(path);
  extra_info::IOTool tool(&source);
  if (tool.Open() != 0) return 0;
  return tool.GetTrailerStart() > 0 ? tool.GetTrailerStart() : 0;
}

// A raw motion-JPEG file carries no duration: its frames within the media
// bytes, at the demuxer's frame rate.
int64_t MjpegDurationMs(const std::string& path, int64_t mediaSize) {
  cor::Demuxer demuxer(path, mediaSize, cor::kNoNetworkId);
  // Has to be set before Open. The cast below then tells whether the raw motion-JPEG demuxer is in
  // use; with another one the result is 0, which main reports as no video.
  demuxer.set_enable_mjpeg_demuxer(true);
  if (demuxer.Open(nullptr, nullptr) != 0) return 0;
  const auto* mjpeg = dynamic_cast<const cor::MjpegDemuxer*>(demuxer.inner());
  const AVStream* stream = demuxer.GetVideoStream();
  if (!mjpeg || !stream || stream->avg_frame_rate.num <= 0 || stream->avg_frame_rate.den <= 0) return 0;
  // Multiplies before dividing to keep the milliseconds: 20 frames at 30/1 give 20 * 1000 * 1 / 30
  // = 666, rounded down.
  return static_cast<int64_t>(mjpeg->frame_index().size()) * 1000 * stream->avg_frame_rate.den /
         stream->avg_frame_rate.num;
}

bool HasAudio(const std::string& path) {
  AVFormatContext* ctx = nullptr;
  // On failure avformat_open_input leaves nothing to close, so the early return needs no cleanup.
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return false;
  bool audio = avformat_find_stream_info(ctx, nullptr) >= 0 &&
               av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
  avformat_close_input(&ctx);
  return audio;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before the FILE check, which refuses any first argument that starts with a dash.
  if (llog::AsksForHelp(argc, argv))
    return llog::PrintHelp(
        "usage: cor_preview FILE [--start MS] [--rate R] [--seek MS,...] [--seek-gap MS] [--step N] [--seconds S]\n"
        "                   [--log FILE]",
        {{"--start MS", "start position in milliseconds"},
         {"--rate R", "play rate"},
         {"--seek MS,...", "positions to seek to, in order"},
         {"--seek-gap MS", "wait between seeks, in milliseconds"},
         {"--step N", "step N frames forward in place of playing"},
         {"--seconds S", "play for this long"},
         {"--log FILE", "write the presented frames' lines to FILE"}},
        {{0, "the file played"},
         {1, "FILE is missing or holds no video, the log file could not be written, or preparing or playing failed"},
         {2, "bad arguments (with the usage)"}});
  if (argc < 2 || argv[1][0] == '-') return Usage();
  const std::string file = argv[1];
  double start = 0, rate = 1, seekGap = -1, seconds = -1;
  int step = 0;
  std::vector<double> seeks;
  std::string logPath;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Every option takes a value, so the loop eats arguments in pairs and a trailing name without
    // one is a usage error.
    if (i + 1 >= argc) return Usage();
    const std::string v = argv[++i];
    char* end = nullptr;
    if (a == "--start") {
      start = std::strtod(v.c_str(), &end);
    } else if (a == "--rate") {
      rate = std::strtod(v.c_str(), &end);
    } else if (a == "--seek-gap") {
      seekGap = std::strtod(v.c_str(), &end);
    } else if (a == "--seconds") {
      seconds = std::strtod(v.c_str(), &end);
    } else if (a == "--step") {
      step = static_cast<int>(std::strtol(v.c_str(), &end, 10));
    } else if (a == "--log") {
      logPath = v;
      continue;
    } else if (a == "--seek") {
      std::stringstream ss(v);
      std::string item;
      while (std::getline(ss, item, ',')) seeks.push_back(std::strtod(item.c_str(), nullptr));
      continue;
    } else {
      return Usage();
    }
    // The numeric options arrive here with end where parsing stopped: "10x" leaves it on the x and
    // is refused. --log and --seek skip this check through continue.
    if (!end || *end) return Usage();
  }
  int32_t width = 0, height = 0;
  int64_t durationMs = 0;
  const int64_t mediaSize = MediaSize(file);
  const bool hasVideo = cor::ParseVideoInfo(file, &width, &height, &durationMs, mediaSize);
  // Only a file recognised as video but without a duration is opened again to count its frames.
  if (hasVideo && durationMs <= 0) durationMs = MjpegDurationMs(file, mediaSize);
  if (!hasVideo || durationMs <= 0) {
    std::cerr << "cor_preview: no video in " << file << "\n";
    return 1;
  }
  auto video = std::make_shared<cor::FileClipConfig>(cor::AVType::VIDEO);
  video->urls = {file};
  if (mediaSize > 0) video->mediaSizes = {mediaSize};
  video->endTimeMsInSrc = static_cast<double>(durationMs);
  video->totalSrcDuration = static_cast<double>(durationMs);
  video->width = width;
  video->height = height;
  video->hasAudio = HasAudio(file);
  video->clipId = 0;
  // Copied once the video clip is filled in, so both tracks share the same file, media size, time
  // range and clip id. Fields set on the video clip after this line would not reach the audio.
  auto audio = std::make_shared<cor::FileClipConfig>(*video);
  audio->avType = cor::AVType::AUDIO;
  audio->hasVideo = false;

  std::ofstream logFile;
  std::ostream* out = &std::cout;
  if (!logPath.empty()) {
    logFile.open(logPath);
    if (!logFile) {
      std::cerr << "cor_preview: cannot write " << logPath << "\n";
      return 1;
    }
    out = &logFile;
  }
  // Taken before preparation, so the printed wall times and the --seconds limit both include the
  // time spent preparing.
  const auto t0 = std::chrono::steady_clock::now();
  std::mutex mutex;
  std::condition_variable cond;
  bool prepared = false, done = false, failed = false;
  int seekNotices = 0;
  // Declared after the mutex, the condition and the flags that its callbacks capture by reference,
  // so this pointer is destroyed before them.
  auto player = std::make_shared<cor::Previewer2>();
  player->SetPlayRate(rate);
  std::vector<std::shared_ptr<cor::RenderTrackConfig>> tracks{cor::MakeVideoTrackConfig({video})};
  if (video->hasAudio) tracks.push_back(cor::MakeAudioTrackConfig({audio}, 1.0));
  player->BuildRenderTracks(tracks);
  player->SetVideoRender([&](const std::shared_ptr<cor::VideoSampleGroup>& g) {
    // Read first, so that neither hashing the frame nor waiting for the lock adds to the printed
    // time.
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (g->samples.empty()) return;
    const auto& s = g->samples[0];
    const auto meta = s->GetMeta();
    char line[160];
    std::snprintf(line, sizeof(line), "%.3f %.3f %d %.3f %s", wall, meta->sampleTime,
                  meta->clipIndex, meta->srcTime, s->GetFrame() ? FrameMd5(s->GetFrame().get()).c_str() : "");
    // Hashing is finished by now; the lock covers only the write, so the notifier is not held up
    // by it.
    std::lock_guard<std::mutex> lock(mutex);
    *out << line << "\n";
  });
  player->SetNotifier([&](cor::Previewer2*, cor::PreviewerNotifyType kind, int value, int,
                          const std::string&, const std::string& desc, const cor::any&) {
    std::lock_guard<std::mutex> lock(mutex);
    if (kind == cor::PreviewerNotifyType::PREPARE) {
      // Set on failure as well, because main waits for this flag before it looks at failed.
      prepared = true;
      if (value != 0) {
        failed = done = true;
        std::cerr << "cor_preview: prepare failed: " << value << " " << desc << "\n";
      }
    } else if (kind == cor::PreviewerNotifyType::SEEK) {
      ++seekNotices;
    } else if (kind == cor::PreviewerNotifyType::COMPLETE) {
      done = true;
    } else if (kind == cor::PreviewerNotifyType::FAIL) {
      // Setting done together with failed also ends the waits between seeks and the final one.
      failed = done = true;
      std::cerr << "cor_preview: playback failed: " << value << " " << desc << "\n";
    }
    cond.notify_all();
  });
  // Called after both callbacks are installed, so that no notice or frame is missed.
  player->PrepareAsync(start);
  // Without a positive --seconds there is no time limit; 2.5 ends the waits 2500 ms after t0.
  const auto deadline = seconds > 0 ? t0 + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000))
                                    : std::chrono::steady_clock::time_point::max();
  {
    std::unique_lock<std::mutex> lock(mutex);
    cond.wait_until(lock, deadline, [&] { return prepared; });
  }
  if (!failed) {
    if (step > 0) {
      player->StepForward(step);
    } else {
      player->Play();
    }
    for (size_t i = 0; i < seeks.size(); ++i) {
      std::unique_lock<std::mutex> lock(mutex);
      // The first seek goes out at once. Later ones wait for the fixed gap if one was given,
      // otherwise until as many seek notices have come as seeks were sent: with --seek 1000,1500
      // the second waits for one notice. The default gap of -1 keeps "not given" apart from a gap
      // of 0.
      if (i > 0) {
        if (seekGap >= 0) {
          cond.wait_for(lock, std::chrono::milliseconds(static_cast<int64_t>(seekGap)),
                        [&] { return done; });
        } else {
          const int want = static_cast<int>(i);
          cond.wait_until(lock, deadline, [&] { return seekNotices >= want || done; });
        }
      }
      if (done && failed) break;
      // The notifier takes this same mutex, so holding it during Seek would deadlock if a notice
      // were delivered and waited for inside the call.
      lock.unlock();
      player->Seek(seeks[i]);
    }
    std::unique_lock<std::mutex> lock(mutex);
    // Reaching the deadline is a normal end: failed stays false and the exit status is 0.
    cond.wait_until(lock, deadline, [&] { return done; });
  }
  player->Release();
  // Flushed after Release, so that lines written while the player shuts down go out too.
  out->flush();
  return failed ? 1 : 0;
}
