// Files other cameras, phones and tools make, through the tools a user runs:
// clips whose edit list shows part of their media or none of it, MPEG-4
// Visual video, flat clips, a panorama wider than the renderer's texture
// limit, files of types the program does not open, an odd display turn, the
// Quill's static time-lapse, variable frame rates, frames that step evenly
// with an average that is not their rate, B-frames stored with
// pts = dts, motion JPEG in MOV and MP4, 4:2:2 and 4:4:4 video, edit lists of
// many entries and a clip split in two edits; cuts by stream copy, pictures
// and sound that start late (ffmpeg -itsoffset, mkvmerge) and a phone's clip
// whose frames lie off its grid. ffprobe and ffmpeg are the references.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "knifebase/Process.h"
#include "llog_testing/wait_limit.h"
#include "sample_writer.h"
#include "tool_run.h"

namespace {

using tool_test::ToolRun;

class UserMedia : public tool_test::ToolWorkDir {
 protected:
  static ToolRun Run(const std::vector<std::string>& argv) {
    const ToolRun r = tool_test::RunTool(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()));
    EXPECT_NE(r.status, -1) << argv[0] << " ended by a signal: " << r.err;
    return r;
  }
  static void Ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
    const ToolRun r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  static void EditList(const std::string& in, const std::string& out, const std::string& how) {
    const ToolRun r = Run({"/usr/bin/python3", COR_EDIT_LIST, in, out, how});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // The video frames ffprobe's decoder gives of the file (-1: none read).
  static int ProbeFrames(const std::string& file) {
    const ToolRun r = Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                           "stream=nb_read_frames", "-of", "csv=p=0", file});
    try {
      return r.status == 0 ? std::stoi(r.out) : -1;
    } catch (const std::exception&) {
      return -1;
    }
  }
  // The first track's last sample made one tick long, as a stream copy that
  // knew no duration for its last packet leaves it.
  static void ShortLastSample(const std::string& in, const std::string& out) {
    const ToolRun r = Run({"/usr/bin/python3", DAMAGE_MEDIA, "short-last-sample", in, out});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // One entry of the file's first video stream as ffprobe gives it.
  static std::string VideoEntry(const std::string& file, const char* entry) {
    const ToolRun r = Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           std::string("stream=") + entry, "-of", "csv=p=0", file});
    std::string value = r.out.substr(0, r.out.find_first_of("\r\n"));
    while (!value.empty() && value.back() == ',') value.pop_back();  // a stream with side data
    return value;
  }
  static double RateOf(const std::string& rational) {
    int num = 0, den = 0;
    return std::sscanf(rational.c_str(), "%d/%d", &num, &den) == 2 && den > 0 ? double(num) / den : 0.0;
  }
  static bool Tagged360(const std::string& file) {
    const ToolRun r = Run({"ffprobe", "-v", "error", "-show_streams", file});
    return r.out.find("Spherical Mapping") != std::string::npos;
  }
  static std::string Field(const std::string& json, const std::string& key) {
    const std::string quoted = "\"" + key + "\":";
    const size_t at = json.find(quoted);
    if (at == std::string::npos) return "<absent>";
    const size_t from = at + quoted.size();
    return json.substr(from, json.find_first_of(",}", from) - from);
  }
  // The file's first frame as ffmpeg decodes it (turned by its display
  // matrix unless noAutorotate).
  cv::Mat FirstFrame(const std::string& file, bool noAutorotate = false) {
    const std::string png = file + (noAutorotate ? ".stored.png" : ".first.png");
    std::vector<std::string> args;
    if (noAutorotate) args.push_back("-noautorotate");
    for (const std::string& a : {std::string("-i"), file, std::string("-frames:v"), std::string("1"), png})
      args.push_back(a);
    Ffmpeg(args);
    return cv::imread(png);
  }
  static double Psnr(const cv::Mat& picture, const cv::Mat& truth) {
    if (picture.empty() || truth.empty()) return 0.0;
    cv::Mat sized;
    cv::resize(truth, sized, picture.size(), 0, 0, cv::INTER_AREA);
    return cv::PSNR(picture, sized);
  }
  // ffprobe's best-effort times of the file's video frames, in seconds, in
  // the decoder's order.
  static std::vector<double> FrameTimes(const std::string& file) {
    const ToolRun r = Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "frame=best_effort_timestamp_time", "-of", "csv=p=0", file});
    std::vector<double> times;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line.find("N/A") != std::string::npos) continue;
      times.push_back(std::stod(line));
    }
    return times;
  }
  // A stream's time entry (its duration, its start time) as ffprobe gives
  // it ("v" or "a"), in seconds; -1 when it has none.
  static double StreamSeconds(const std::string& file, const char* kind, const char* entry) {
    const ToolRun r = Run({"ffprobe", "-v", "error", "-select_streams", std::string(kind) + ":0", "-show_entries",
                           std::string("stream=") + entry, "-of", "csv=p=0", file});
    try {
      return std::stod(r.out);
    } catch (const std::exception&) {
      return -1.0;
    }
  }
  static double StreamDuration(const std::string& file, const char* kind) {
    return StreamSeconds(file, kind, "duration");
  }
  static double StreamStart(const std::string& file, const char* kind) {
    return StreamSeconds(file, kind, "start_time");
  }
  // The frames of 30 a second the picture starts after the sound (0 where it
  // does not, or the file has no sound): an export keeps that delay as its
  // first frame held.
  static int PictureDelayFrames(const std::string& file) {
    const double picture = StreamStart(file, "v"), sound = StreamStart(file, "a");
    return sound < 0 || picture <= sound ? 0 : static_cast<int>(std::lround((picture - sound) * 30));
  }
  // Every video frame of the file as ffmpeg decodes it, in the decoder's
  // order (none dropped or repeated).
  std::vector<cv::Mat> Frames(const std::string& file, const std::string& name) {
    Ffmpeg({"-i", file, "-map", "0:v:0", "-fps_mode", "passthrough", Path(name + "_%04d.png")});
    std::vector<cv::Mat> frames;
    for (int i = 1;; ++i) {
      char number[16];
      std::snprintf(number, sizeof(number), "_%04d.png", i);
      cv::Mat m = cv::imread(Path(name + number));
      if (m.empty()) break;
      frames.push_back(m);
    }
    return frames;
  }
  // The source frame the picture is (the one nearest it by PSNR).
  static int Nearest(const cv::Mat& picture, const std::vector<cv::Mat>& source) {
    int best = -1;
    double bestPsnr = -1.0;
    for (size_t i = 0; i < source.size(); ++i) {
      const double p = Psnr(picture, source[i]);
      if (p > bestPsnr) {
        bestPsnr = p;
        best = static_cast<int>(i);
      }
    }
    return best;
  }
  // The ffmpeg frame md5s of the file in the decoder's order.
  static std::vector<std::string> FrameMd5s(const std::string& file) {
    const ToolRun r = Run({"ffmpeg", "-nostdin", "-v", "error", "-i", file, "-map", "0:v:0", "-fps_mode",
                           "passthrough", "-f", "framemd5", "-"});
    std::vector<std::string> out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line[0] == '#') continue;
      out.push_back(line.substr(line.rfind(' ') + 1));
    }
    return out;
  }
  // The source times and md5s of the frames cor_preview presented, each
  // frame once however long it was shown.
  static void Presented(const std::string& out, std::vector<double>& times, std::vector<std::string>& md5s) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      double wall = 0, media = 0, at = 0;
      int index = 0;
      std::string md5;
      if (!(fields >> wall >> media >> index >> at >> md5) || md5.size() != 32) continue;
      if (!md5s.empty() && md5s.back() == md5) continue;  // the same frame shown on
      times.push_back(at);
      md5s.push_back(md5);
    }
  }
  // A camera file of two seconds and lenses of 64 pixels, made with o.
  std::string CameraClip(corv_sample::SampleOptions& o) {
    o.lens_size = 64;
    o.seconds = 2;
    std::string error;
    const std::string whole = Path("whole.corv");
    EXPECT_EQ(corv_sample::MakeVideo(whole, o, error), 0) << error;
    return whole;
  }
  // The export roads of a camera file, each writing beside the work files
  // under the name stem. The exports' pictures are told from their
  // neighbours, so cor_export writes at a rate that keeps each picture's own
  // detail: at its own rate for these small panoramas (0.2 bits a pixel,
  // 49 kb/s at 128 x 64, held to it by a one-second rate buffer) x264 gives
  // a clip's last picture so few bits that it decodes nearer the one before
  // it, as ffmpeg's own libx264 encode of the same frames at that rate does.
  struct Road {
    const char* name;
    std::string out;
    std::vector<std::string> argv;
  };
  std::vector<Road> CameraRoads(const std::string& clip, const std::string& stem) const {
    const std::string exported = Path("export_" + stem + ".mp4"), job = Path("footage_" + stem + ".mp4"),
                      transcoded = Path("transcode_" + stem + ".mp4");
    return {
        {"cor_export", exported, {COR_EXPORT, "--no-stabilize", "--bitrate", "1000000", clip, exported}},
        {"cor_footage export", job,
         {COR_FOOTAGE, "export", clip, job, "--no-stabilize", "--no-dynamic-stitch", "--no-image-fusion"}},
        {"cor_transcode", transcoded, {COR_TRANSCODE, "--no-stitch", clip, transcoded}},
    };
  }
  // Two seconds of H.264 with B-frames (an edit list of one edit from media
  // time 1024) and AAC, 160 x 96 at 30 fps.
  std::string PlainClip() {
    const std::string clip = Path("p.mp4");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=30", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=48000", "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
            clip});
    return clip;
  }
  // The clip's edit-list variants other tools write: the picture after the
  // sound (an empty edit of 1 s first), no edit list, an edit list of no
  // entries, a trim of one edit of 1000 ms that leaves the rest of the media.
  std::vector<std::pair<std::string, std::string>> Variants(const std::string& source, const std::string& format) {
    const std::string ext = "." + format;
    const std::string late = Path("late" + ext), none = Path("no_edts" + ext), empty = Path("empty_elst" + ext),
                      trim = Path("trim" + ext);
    Ffmpeg({"-itsoffset", "1", "-i", source, "-i", source, "-map", "0:v", "-map", "1:a?", "-c", "copy", "-f", "mp4",
            late});
    Ffmpeg({"-i", source, "-c", "copy", "-use_editlist", "0", "-f", "mp4", none});
    EditList(source, empty, "empty");
    EditList(source, trim, "1000");
    return {{"late", late}, {"no edts", none}, {"empty elst", empty}, {"trim", trim}};
  }
};

TEST_F(UserMedia, EditListsThatShowPartOfTheMediaExportEveryShownFrame) {
  const std::vector<int> shownFrames = {60, 60, 60, 30};
  // Plain clips through the window's export job.
  const auto plain = Variants(PlainClip(), "mp4");
  for (size_t i = 0; i < plain.size(); ++i) {
    SCOPED_TRACE("plain clip, " + plain[i].first);
    ASSERT_EQ(ProbeFrames(plain[i].second), shownFrames[i]);
    const std::string out = Path("job_" + std::to_string(i) + ".mp4");
    const ToolRun job = Run({COR_FOOTAGE, "export", plain[i].second, out});
    ASSERT_EQ(job.status, 0) << job.out << job.err;
    // Every shown frame, after the first held while the picture starts
    // after the sound (the late picture, and the B-frames' delay where no
    // edit list takes it back).
    EXPECT_EQ(ProbeFrames(out), shownFrames[i] + PictureDelayFrames(plain[i].second));
    // The job's progress reaches its end.
    EXPECT_NE(job.err.rfind("progress 1\n"), std::string::npos) << job.err;
  }
  // Camera files: the same edits, the trailer written again after them,
  // through cor_export, cor_footage export and cor_transcode.
  corv_sample::SampleOptions o;
  std::string error;
  const std::string whole = CameraClip(o);
  const auto camera = Variants(whole, "corv");
  for (size_t i = 0; i < camera.size(); ++i) {
    SCOPED_TRACE("camera file, " + camera[i].first);
    ASSERT_EQ(corv_sample::AppendTrailer(camera[i].second, o, true, error), 0) << error;
    ASSERT_EQ(ProbeFrames(camera[i].second), shownFrames[i]);
    for (const Road& road : CameraRoads(camera[i].second, std::to_string(i))) {
      SCOPED_TRACE(road.name);
      const ToolRun r = Run(road.argv);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      // The transcode writes each frame at its own time.
      const bool transcode = road.argv[0] == std::string(COR_TRANSCODE);
      EXPECT_EQ(ProbeFrames(road.out), shownFrames[i] + (transcode ? 0 : PictureDelayFrames(camera[i].second)));
    }
  }
}

TEST_F(UserMedia, Mpeg4VisualIsDescribedAndExportedFlat) {
  // Two seconds of MPEG-4 Visual (ffmpeg's mpeg4 codec) at 320 x 240 and
  // 25 fps, stream-copied into MP4 and MOV.
  const std::string avi = Path("m.avi");
  Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "2", "-c:v", "mpeg4", "-q:v", "3", avi});
  for (const char* ext : {"mp4", "mov"}) {
    SCOPED_TRACE(ext);
    const std::string clip = Path(std::string("m4.") + ext);
    Ffmpeg({"-i", avi, "-c", "copy", clip});
    const ToolRun meta = Run({COR_FOOTAGE, "meta", clip});
    EXPECT_EQ(Field(meta.out, "display_width"), "320") << meta.out;
    EXPECT_EQ(Field(meta.out, "display_height"), "240") << meta.out;
    EXPECT_EQ(Field(meta.out, "frame_rate"), "25.0") << meta.out;
    // Flat: not the equirectangular panorama (3) a 0 x 0 size read as.
    EXPECT_EQ(Field(meta.out, "media_type"), "4") << meta.out;
    const cv::Mat truth = FirstFrame(clip);
    ASSERT_FALSE(truth.empty());
    const std::string thumb = Path(std::string("m4_") + ext + ".png");
    const ToolRun thumbRun = Run({COR_FOOTAGE, "thumb", clip, thumb, "--size", "160x120"});
    EXPECT_EQ(thumbRun.status, 0) << thumbRun.err;
    EXPECT_GE(Psnr(cv::imread(thumb), truth), 20.0) << "the thumbnail is not the clip's picture";
    const std::string out = Path(std::string("m4_export_") + ext + ".mp4");
    const ToolRun job = Run({COR_FOOTAGE, "export", clip, out});
    ASSERT_EQ(job.status, 0) << job.out << job.err;
    EXPECT_EQ(Field(job.out, "width"), "320") << job.out;
    EXPECT_EQ(Field(job.out, "height"), "240") << job.out;
    EXPECT_EQ(ProbeFrames(out), 50);
    EXPECT_FALSE(Tagged360(out));
    EXPECT_GE(Psnr(FirstFrame(out), truth), 25.0) << "the export is not the clip's picture";
  }
}

TEST_F(UserMedia, AFlatClipExportsWithoutSphericalTags) {
  // A phone-style clip: H.264 with a display turn of 90 degrees, and the
  // same clip unturned.
  const std::string plain = PlainClip();
  const std::string turned = Path("turned.mp4");
  Ffmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", turned});
  for (const std::string& clip : {plain, turned}) {
    SCOPED_TRACE(clip);
    const std::string out = clip + ".export.mp4";
    const ToolRun job = Run({COR_FOOTAGE, "export", clip, out});
    ASSERT_EQ(job.status, 0) << job.out << job.err;
    EXPECT_FALSE(Tagged360(out));
    EXPECT_EQ(Field(job.out, "stitched"), "false") << job.out;
    EXPECT_GE(Psnr(FirstFrame(out), FirstFrame(clip)), 20.0) << "the export is not the clip as shown";
  }
}

TEST_F(UserMedia, APanoramaWiderThanTheTextureLimitIsDrawnScaled) {
  // One equirectangular picture at 20000 x 10000 (wider than llvmpipe's
  // 16384) and at 16384 x 8192, both scaled from the same 2048 x 1024 one.
  const std::string base = Path("base.jpg");
  Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=2048x1024,format=yuvj420p", "-frames:v", "1", "-q:v", "3", base});
  cv::Mat thumbs[2];
  const char* sizes[] = {"20000:10000", "16384:8192"};
  for (int i = 0; i < 2; ++i) {
    const std::string pano = Path("pano" + std::to_string(i) + ".jpg");
    Ffmpeg({"-i", base, "-vf", std::string("scale=") + sizes[i] + ":flags=bicubic", "-q:v", "3", pano});
    const std::string thumb = Path("pano" + std::to_string(i) + ".png");
    const ToolRun r = Run({COR_FOOTAGE, "thumb", pano, thumb, "--size", "400x200"});
    ASSERT_EQ(r.status, 0) << r.err;
    thumbs[i] = cv::imread(thumb);
    ASSERT_FALSE(thumbs[i].empty());
  }
  cv::Mat difference;
  cv::absdiff(thumbs[0], thumbs[1], difference);
  const cv::Scalar mean = cv::mean(difference);
  EXPECT_LE(std::max({mean[0], mean[1], mean[2]}), 3.0) << "the wide panorama is not drawn as its smaller twin";
  const cv::Scalar level = cv::mean(thumbs[0]);
  EXPECT_GE(level[0] + level[1] + level[2], 0.8 * (cv::mean(thumbs[1])[0] + cv::mean(thumbs[1])[1] +
                                                   cv::mean(thumbs[1])[2]))
      << "the wide panorama is drawn dark";
}

TEST_F(UserMedia, TheImportRefusesTypesTheProgramDoesNotOpen) {
  const std::string png = Path("picture.png"), avi = Path("clip.avi");
  Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x32", "-frames:v", "1", png});
  Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x32:rate=10", "-t", "1", "-c:v", "mpeg4", avi});
  for (const std::string& file : {png, avi}) {
    SCOPED_TRACE(file);
    const ToolRun r = Run({COR_FOOTAGE, "import", file});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("not a type this program opens"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "a footage unit was made of it";
  }
}

TEST_F(UserMedia, ATurnBetweenQuarterTurnsIsOneQuarterTurnForSizeAndPicture) {
  const std::string stored = Path("stored.mp4");
  Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=30", "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
          stored});
  for (const char* degrees : {"45", "60", "300"}) {
    SCOPED_TRACE(std::string(degrees) + " degrees");
    const std::string clip = Path(std::string("turn") + degrees + ".mp4");
    Ffmpeg({"-i", stored, "-c", "copy", "-metadata:s:v:0", std::string("rotate=") + degrees, clip});
    const ToolRun meta = Run({COR_FOOTAGE, "meta", clip});
    const std::string width = Field(meta.out, "display_width"), height = Field(meta.out, "display_height");
    const cv::Mat picture = FirstFrame(clip, true);
    ASSERT_FALSE(picture.empty());
    // The stored picture turned by each quarter turn of the shown size.
    std::vector<cv::Mat> turns;
    if (width == "640" && height == "360") {
      turns.push_back(picture);
      cv::Mat half;
      cv::rotate(picture, half, cv::ROTATE_180);
      turns.push_back(half);
    } else {
      ASSERT_EQ(width + "x" + height, "360x640") << meta.out;
      for (const auto code : {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_90_COUNTERCLOCKWISE}) {
        cv::Mat quarter;
        cv::rotate(picture, quarter, code);
        turns.push_back(quarter);
      }
    }
    const std::string thumb = Path(std::string("turn") + degrees + ".png");
    const std::string size = width == "640" ? "320x180" : "180x320";
    ASSERT_EQ(Run({COR_FOOTAGE, "thumb", clip, thumb, "--size", size}).status, 0);
    const cv::Mat shown = cv::imread(thumb);
    double best = 0.0;
    for (const cv::Mat& t : turns) best = std::max(best, Psnr(shown, t));
    EXPECT_GE(best, 20.0) << "the picture is not turned as its size";
  }
}

TEST_F(UserMedia, AQuillStaticTimeLapseThroughTheToolGivesTheFramesItRecorded) {
  // The Quill's static time-lapse (a motion-JPEG stream with the camera's
  // trailer behind it, the trailer holding a JPEG thumbnail); the small ones
  // (30 frames and a trailer of 18 KB) lie wholly within FFmpeg's probe
  // size. The last one's frames carry no JFIF header, as a camera's encoder
  // writes them: FFmpeg's probe then reads the whole file, trailer and all
  // (ffprobe refuses it).
  const std::string thumbnail = Path("thumbnail.jpg");
  Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x160", "-frames:v", "1", "-c:v", "mjpeg", "-q:v", "2", "-f", "image2",
          thumbnail});
  std::ifstream in(thumbnail, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Case {
    const char* name;
    int lens, seconds;
    bool cameraFrames;
  } cases[] = {{"the time-lapse", 320, 2, false},
               {"the small time-lapse", 160, 1, false},
               {"the small time-lapse read whole", 640, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::to_string(&c - cases);
    corv_sample::SampleOptions o;
    o.motion_jpeg = true;
    o.camera = "Corvana Quill";
    o.single_lens = true;
    o.lens_size = c.lens;
    o.seconds = c.seconds;
    if (c.cameraFrames) {
      const std::string size = std::to_string(c.lens) + "x" + std::to_string(c.lens);
      Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=" + size, "-vf", "setsar=0", "-frames:v", "30", "-c:v", "mjpeg",
              "-q:v", "3", "-start_number", "0", Path(file + "_%03d.jpg")});
      o.image_sequence = Path(file + "_%03d.jpg");
      o.frames = 30;
      o.width = o.height = c.lens;
    }
    o.offset = "1_" + std::to_string(c.lens / 2) + ".000_" + std::to_string(c.lens / 2) + ".000_" +
               std::to_string(c.lens / 2) + ".000_0.000_0.000_0.000_" + std::to_string(c.lens) + "_" +
               std::to_string(c.lens) + "_528";
    o.extra_metadata["sub_media_type"] = std::string("\x08\0\0\0", 4);
    o.extra_blocks.push_back({2, bytes});
    const std::string corv = Path("timelapse" + file + ".corv");
    std::string error;
    ASSERT_EQ(corv_sample::MakeVideo(corv, o, error), 0) << error;
    const ToolRun import = Run({COR_FOOTAGE, "import", corv});
    EXPECT_EQ(import.status, 0) << import.err;
    const ToolRun thumb = Run({COR_FOOTAGE, "thumb", corv, corv + ".png"});
    EXPECT_EQ(thumb.status, 0) << thumb.err;
    const std::string out = corv + ".mp4";
    const ToolRun job = Run({COR_FOOTAGE, "export", corv, out, "--no-stabilize"});
    ASSERT_EQ(job.status, 0) << job.out << job.err;
    EXPECT_EQ(ProbeFrames(out), 30 * c.seconds);
  }
}

// A phone clip of a variable rate (a gap after its first frame, then 30 a
// second) and one of uneven steps (1/30 s and 1/15 s in turn): every frame
// the export writes on its grid is the source's picture at that frame's time
// or up to three quarters of a frame later (the slot a frame is rounded to),
// and the picture and the sound last as long as the source's, within a
// frame.
TEST_F(UserMedia, VariableFrameTimesAreKeptByTheExport) {
  struct Case {
    const char* name;
    const char* times;  // setpts in a time base of 1/15360 s
    const char* seconds;
  } cases[] = {{"a gap of 0.185 s after the first frame", "if(eq(N,0),0,(N-1)*512+2842)", "1.5"},
               {"steps of 1/30 s and 1/15 s in turn", "floor(N/2)*1536+mod(N,2)*512", "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string n = std::to_string(&c - cases);
    const std::string clip = Path("vfr" + n + ".mp4");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=30", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=48000", "-t", c.seconds, "-vf",
            std::string("settb=1/15360,setpts='") + c.times + "'", "-fps_mode", "vfr", "-enc_time_base:v", "1:15360",
            "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", clip});
    const std::vector<double> sourceTimes = FrameTimes(clip);
    const std::vector<cv::Mat> source = Frames(clip, "vfr_source" + n);
    ASSERT_EQ(source.size(), sourceTimes.size());
    ASSERT_GE(source.size(), 30u);
    const std::string out = Path("vfr_export" + n + ".mp4");
    const ToolRun job = Run({COR_FOOTAGE, "export", clip, out});
    ASSERT_EQ(job.status, 0) << job.out << job.err;
    const std::vector<double> outTimes = FrameTimes(out);
    const std::vector<cv::Mat> exported = Frames(out, "vfr_out" + n);
    ASSERT_EQ(exported.size(), outTimes.size());
    ASSERT_GE(exported.size(), 2u);
    const double frame = (outTimes.back() - outTimes.front()) / static_cast<double>(outTimes.size() - 1);
    // The source frame shown at a time: the last one at or before it (the
    // times are exact to some microseconds).
    const auto shownAt = [&](double t) {
      int shown = 0;
      for (size_t i = 0; i < sourceTimes.size(); ++i)
        if (sourceTimes[i] - sourceTimes.front() <= t + 2e-5) shown = static_cast<int>(i);
      return shown;
    };
    int wrong = 0;
    std::string report;
    for (size_t k = 0; k < exported.size(); ++k) {
      const double t = outTimes[k] - outTimes.front();
      const int first = shownAt(t), last = shownAt(t + 0.75 * frame);
      const int nearest = Nearest(exported[k], source);
      if (nearest < first || nearest > last) {
        ++wrong;
        report += " " + std::to_string(k) + "@" + std::to_string(t) + ":" + std::to_string(nearest) + "/" +
                  std::to_string(first) + "-" + std::to_string(last);
      }
    }
    EXPECT_EQ(wrong, 0) << "output frames (at s: the source frame written / the ones shown then):" << report;
    const double sourcePicture = StreamDuration(clip, "v"), sourceSound = StreamDuration(clip, "a");
    EXPECT_NEAR(StreamDuration(out, "v"), sourcePicture, frame + 1e-3);
    EXPECT_NEAR(StreamDuration(out, "a"), sourceSound, frame + 1e-3);
  }
}

// Clips whose 250 frames all step by one frame of 30 or 30000/1001 a second
// while their last sample lasts one tick, so that ffprobe's average is 30.12
// or 30.09: a phone-like clip through the window's export job, and a camera
// file through cor_export, cor_footage export and cor_transcode. Each export
// is written at the rate the frames step by: every frame, each at its
// source time (frame k is the source's frame k), the picture as long as the
// source's and its sound within a frame.
TEST_F(UserMedia, FramesThatStepEvenlyAreExportedAtTheirRateNotTheAverage) {
  constexpr int kFrames = 250;
  struct Export {
    const char* name;
    std::string out;
    std::vector<std::string> argv;
    bool samePicture;  // the export shows the source's picture (no stitching)
  };
  struct Case {
    const char* name;
    const char* rate;
    bool camera;
  } cases[] = {{"a phone-like clip at 30", "30/1", false},
               {"a phone-like clip at 30000/1001", "30000/1001", false},
               {"a camera file at 30", "30/1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string n = std::to_string(&c - cases);
    const double frame = 1.0 / RateOf(c.rate);
    const std::string seconds = std::to_string(kFrames * frame);
    const std::string made = Path("even_made" + n + ".mp4"), clip = Path("even" + n + (c.camera ? ".corv" : ".mp4"));
    std::vector<Export> roads;
    if (c.camera) {
      // The sample writer encodes the pictures near-lossless, with B-frames.
      Ffmpeg({"-f", "lavfi", "-i", std::string("testsrc2=size=128x64:rate=") + c.rate, "-frames:v",
              std::to_string(kFrames), "-start_number", "0", Path("even_picture_%03d.png")});
      corv_sample::SampleOptions o;
      o.image_sequence = Path("even_picture_%03d.png");
      o.frames = kFrames;
      o.width = 128;
      o.height = 64;
      o.lens_size = 64;
      std::string error;
      const std::string sample = Path("even_sample" + n + ".corv");
      ASSERT_EQ(corv_sample::MakeVideo(sample, o, error), 0) << error;
      Ffmpeg({"-i", sample, "-c", "copy", "-f", "mp4", made});
      ShortLastSample(made, clip);
      ASSERT_EQ(corv_sample::AppendTrailer(clip, o, true, error), 0) << error;
      for (const auto& r : CameraRoads(clip, "even" + n))
        roads.push_back({r.name, r.out, r.argv, std::string(r.name) == "cor_transcode"});
    } else {
      Ffmpeg({"-f", "lavfi", "-i", std::string("testsrc2=size=160x96:rate=") + c.rate, "-f", "lavfi", "-i",
              "sine=frequency=440:sample_rate=48000", "-t", seconds, "-c:v", "libx264", "-pix_fmt", "yuv420p",
              "-c:a", "aac", made});
      ShortLastSample(made, clip);
      const std::string out = Path("even_job" + n + ".mp4");
      roads.push_back({"cor_footage export", out, {COR_FOOTAGE, "export", clip, out}, true});
    }
    // The fixture is the clip this road is for: 250 frames, each a frame of
    // the rate after the one before, and an average that is not the rate.
    const std::string rate = VideoEntry(clip, "r_frame_rate");
    ASSERT_EQ(rate, c.rate);
    ASSERT_GT(RateOf(VideoEntry(clip, "avg_frame_rate")), RateOf(rate) + 0.05) << VideoEntry(clip, "avg_frame_rate");
    const std::vector<double> sourceTimes = FrameTimes(clip);
    ASSERT_EQ(static_cast<int>(sourceTimes.size()), kFrames);
    for (int k = 0; k < kFrames; ++k) ASSERT_NEAR(sourceTimes[k] - sourceTimes[0], k * frame, 1e-4) << k;
    const std::vector<cv::Mat> source = Frames(clip, "even_source" + n);
    ASSERT_EQ(static_cast<int>(source.size()), kFrames);
    const double sourcePicture = StreamDuration(clip, "v"), sourceSound = StreamDuration(clip, "a");
    for (const Export& road : roads) {
      SCOPED_TRACE(road.name);
      const std::string m = n + "_" + std::to_string(&road - roads.data());
      const ToolRun r = Run(road.argv);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NEAR(RateOf(VideoEntry(road.out, "r_frame_rate")), RateOf(rate), 1e-6)
          << VideoEntry(road.out, "r_frame_rate");
      EXPECT_NEAR(RateOf(VideoEntry(road.out, "avg_frame_rate")), RateOf(rate), 1e-6)
          << VideoEntry(road.out, "avg_frame_rate");
      const std::vector<double> outTimes = FrameTimes(road.out);
      ASSERT_EQ(static_cast<int>(outTimes.size()), kFrames);
      // The last frames are where the source shows them.
      for (int k = kFrames - 3; k < kFrames; ++k)
        EXPECT_NEAR(outTimes[k] - outTimes[0], sourceTimes[k] - sourceTimes[0], 1e-3) << k;
      EXPECT_NEAR(StreamDuration(road.out, "v"), sourcePicture, frame + 1e-3);
      EXPECT_NEAR(StreamDuration(road.out, "v"), sourceSound, frame + 1e-3);
      if (!road.samePicture) continue;
      const std::vector<cv::Mat> exported = Frames(road.out, "even_out" + m);
      ASSERT_EQ(static_cast<int>(exported.size()), kFrames);
      std::string wrong;
      for (int k = 0; k < kFrames; ++k) {
        // The nearest among the frame's neighbours: the pattern changes
        // little from one frame to the next, a lot over some.
        std::vector<cv::Mat> near(source.begin() + std::max(0, k - 5), source.begin() + std::min(kFrames, k + 6));
        const int nearest = std::max(0, k - 5) + Nearest(exported[k], near);
        if (nearest != k) wrong += " " + std::to_string(k) + ":" + std::to_string(nearest);
      }
      EXPECT_TRUE(wrong.empty()) << "export frame : the source frame it shows:" << wrong;
    }
  }
}

// B-frames in AVI stream-copied into MP4, as users bring their DivX, Xvid
// and H.264 AVI files: the file stores pts = dts, so the decoder gives its
// frames in display order with stored times that go back. The export holds
// every frame in order, and the preview presents them in order at rising
// times.
TEST_F(UserMedia, BFramesRemuxedFromAviExportWholeAndPlayInOrder) {
  for (const char* codec : {"libx264", "mpeg4"}) {
    SCOPED_TRACE(codec);
    const std::string avi = Path(std::string(codec) + ".avi"), clip = Path(std::string(codec) + ".mp4");
    std::vector<std::string> encode = {"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=25", "-t", "2", "-c:v", codec,
                                       "-bf", "2"};
    if (std::string(codec) == "libx264") encode.insert(encode.end(), {"-pix_fmt", "yuv420p"});
    else encode.insert(encode.end(), {"-q:v", "3"});
    encode.push_back(avi);
    Ffmpeg(encode);
    Ffmpeg({"-i", avi, "-c", "copy", clip});
    const std::vector<cv::Mat> source = Frames(clip, std::string(codec) + "_source");
    ASSERT_EQ(source.size(), 50u);
    const std::string out = Path(std::string(codec) + "_export.mp4");
    const ToolRun job = Run({COR_FOOTAGE, "export", clip, out});
    ASSERT_EQ(job.status, 0) << job.out << job.err;
    // Each exported frame is a source frame; they come in the source's
    // order, and none is left out.
    const std::vector<cv::Mat> exported = Frames(out, std::string(codec) + "_out");
    ASSERT_FALSE(exported.empty());
    std::vector<int> order;
    for (const cv::Mat& m : exported) order.push_back(Nearest(m, source));
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << testing::PrintToString(order);
    std::vector<int> seen(order);
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen.size(), source.size()) << testing::PrintToString(order);
    // The preview: each presented frame's source time rises, and its
    // pictures are ffmpeg's in ffmpeg's order.
    const ToolRun preview = Run({COR_PREVIEW, clip, "--seconds", "4"});
    ASSERT_EQ(preview.status, 0) << preview.err;
    std::vector<double> presented;
    std::vector<std::string> md5s;
    Presented(preview.out, presented, md5s);
    EXPECT_TRUE(std::is_sorted(presented.begin(), presented.end())) << testing::PrintToString(presented);
    EXPECT_TRUE(std::adjacent_find(presented.begin(), presented.end()) == presented.end())
        << testing::PrintToString(presented);
    const std::vector<std::string> truth = FrameMd5s(clip);
    ASSERT_GE(truth.size(), md5s.size());
    EXPECT_GE(md5s.size(), truth.size() - 2) << "the preview left frames out";
    EXPECT_EQ(md5s, std::vector<std::string>(truth.begin(), truth.begin() + static_cast<long>(md5s.size())));
  }
}

// Motion JPEG in a MOV or an MP4 (as cameras and editors write it) has its
// container's rate and times: 25 frames a second for 1.6 s is described and
// exported as such, not at the camera time-lapse's fixed rate.
TEST_F(UserMedia, MotionJpegInAContainerKeepsItsRateAndDuration) {
  const std::string mov = Path("mjpeg.mov"), mp4 = Path("mjpeg.mp4");
  Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=25", "-f", "lavfi", "-i",
          "sine=frequency=440:sample_rate=48000", "-t", "1.6", "-c:v", "mjpeg", "-q:v", "3", "-c:a", "aac", mov});
  Ffmpeg({"-i", mov, "-c", "copy", mp4});
  for (const std::string& clip : {mov, mp4}) {
    SCOPED_TRACE(clip);
    const int frames = ProbeFrames(clip);
    ASSERT_EQ(frames, 40);
    const ToolRun meta = Run({COR_FOOTAGE, "meta", clip});
    EXPECT_EQ(Field(meta.out, "duration_ms"),
              std::to_string(static_cast<int>(std::lround(StreamDuration(clip, "v") * 1000))))
        << meta.out;
    EXPECT_EQ(Field(meta.out, "frame_rate"), "25.0") << meta.out;
    const std::string out = clip + ".export.mp4";
    const ToolRun job = Run({COR_FOOTAGE, "export", clip, out});
    ASSERT_EQ(job.status, 0) << job.out << job.err;
    EXPECT_EQ(ProbeFrames(out), frames);
    // Full-range pictures of saturated colours at 160 x 96 keep less of
    // their chroma through the export's limited-range H.264 (24 dB here).
    EXPECT_GE(Psnr(FirstFrame(out), FirstFrame(clip)), 22.0) << "the export is not the clip's picture";
  }
}

// 4:2:2 and 4:4:4 video (DNxHR, H.264 4:2:2 and 4:4:4, 8 and 10 bit) is
// thumbnailed and exported with its picture.
TEST_F(UserMedia, ChromaLayoutsBeyond420AreShownAndExported) {
  for (const char* format : {"yuv422p", "yuv444p", "yuv422p10le"}) {
    SCOPED_TRACE(format);
    const std::string clip = Path(std::string(format) + ".mp4");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-t", "1", "-c:v", "libx264", "-pix_fmt", format,
            clip});
    const cv::Mat truth = FirstFrame(clip);
    ASSERT_FALSE(truth.empty());
    const ToolRun import = Run({COR_FOOTAGE, "import", clip});
    ASSERT_EQ(import.status, 0) << import.err;
    const std::string thumb = Path(std::string(format) + ".png");
    const ToolRun thumbRun = Run({COR_FOOTAGE, "thumb", clip, thumb, "--size", "160x120"});
    EXPECT_EQ(thumbRun.status, 0) << thumbRun.err;
    EXPECT_GE(Psnr(cv::imread(thumb), truth), 20.0) << "the thumbnail is not the clip's picture";
    const std::string out = Path(std::string(format) + "_export.mp4");
    const ToolRun job = Run({COR_FOOTAGE, "export", clip, out});
    ASSERT_EQ(job.status, 0) << job.out << job.err;
    EXPECT_EQ(ProbeFrames(out), 25);
    EXPECT_GE(Psnr(FirstFrame(out), truth), 25.0) << "the export is not the clip's picture";
  }
}

// Camera files whose edit list holds many entries (empty edits of 1 ms
// before the clip, edits of no duration before the clip's edit, which show
// nothing, or edits of 1 ms that each show the clip's first picture,
// for which FFmpeg's index holds every sample up to the next key frame
// again, hidden but for the first) or the whole clip as two contiguous edits
// (a clip split in two, both halves kept; with B-frames "1000 ms from 1024,
// 1000 ms from 16384"): every road ends in a time that follows the machine's
// load, cor_transcode with the frames ffprobe reads (the repeats of one
// picture held as one), the exports with the
// frames ffmpeg writes of the whole clip at the same rate, each road ending
// with the clip's last picture, and the importer opens them. One test a
// case, so that CTest runs them side by side.
struct EditListCase {
  const char* name;
  const char* how;
  const char* source;
  int shown;  // the frames ffprobe reads
};
const EditListCase kEditListCases[] = {
    {"Empty3001", "many:3001", "whole.corv", 60},
    {"Empty301", "many:301", "whole.corv", 60},
    {"Split", "split:1000", "whole.corv", 60},
    {"SplitBFrames", "split:1000", "bframes.corv", 60},
    {"FirstPicture3001", "many:3001:media", "bframes.corv", 3060},
    {"FirstPicture301", "many:301:media", "bframes.corv", 360},
    // Edits of no duration before the clip's edit show nothing.
    {"NoDuration5", "zero:5", "bframes.corv", 60},
    {"NoDuration3000", "zero:3000", "bframes.corv", 60},
};

void PrintTo(const EditListCase& c, std::ostream* os) { *os << c.how << " of " << c.source; }

class UserMediaEditLists : public UserMedia, public testing::WithParamInterface<EditListCase> {};

TEST_P(UserMediaEditLists, ExportEveryFrame) {
  const EditListCase& c = GetParam();
  corv_sample::SampleOptions o;
  std::string error;
  CameraClip(o);
  // The same two seconds from pictures, which the sample writer encodes
  // with B-frames (its edit then starts at media time 1024).
  corv_sample::SampleOptions b = o;
  const bool bFrames = c.source == std::string("bframes.corv");
  if (bFrames) {
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=128x64:rate=30", "-frames:v", "60", "-start_number", "0",
            Path("picture_%03d.png")});
    b.image_sequence = Path("picture_%03d.png");
    b.frames = 60;
    b.width = 128;
    b.height = 64;
    ASSERT_EQ(corv_sample::MakeVideo(Path("bframes.corv"), b, error), 0) << error;
  }
  // The clip's own pictures follow the edits of 1 ms, and each road ends
  // with its last one: the pictures of the clip without an edit list as the
  // road draws them (a camera export stitches the two lenses), as ffmpeg
  // decodes them.
  std::map<std::string, std::vector<cv::Mat>> drawn;
  if (c.shown != 60) {
    for (const Road& road : CameraRoads(Path("bframes.corv"), "unedited")) {
      const knife::ProcessResult r = knife::RunProcess(road.argv);
      ASSERT_TRUE(r.started && r.signal == 0 && r.exitCode == 0) << road.name << ": " << r.output;
      drawn[road.name] = Frames(road.out, std::string("unedited_") + road.name);
      ASSERT_EQ(drawn[road.name].size(), 60u) << road.name;
    }
  }
  const std::string how = c.how;
  SCOPED_TRACE(how + " of " + c.source);
  const std::string whole = Path(c.source);
  const std::string name = c.name;
  const std::string clip = Path(name + ".corv");
  EditList(whole, clip, how);
  ASSERT_EQ(corv_sample::AppendTrailer(clip, bFrames ? b : o, true, error), 0) << error;
  const int frames = ProbeFrames(clip);
  ASSERT_EQ(frames, c.shown);
  // The exports write the clip at its rate, each slot the frame shown
  // then, to the end of what its edits show (which may lie past the
  // media's stored duration, the stream's duration ffprobe gives):
  // ffmpeg's constant-rate frames of the whole clip, give or take the one
  // at its end.
  const ToolRun rate = Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=avg_frame_rate", "-of", "csv=p=0", clip});
  std::string fps = rate.out;
  while (!fps.empty() && (fps.back() == '\n' || fps.back() == ',')) fps.pop_back();
  int cfrFrames = 0;
  std::istringstream lines(
      Run({"ffmpeg", "-nostdin", "-v", "error", "-i", clip, "-map", "0:v:0", "-r", fps, "-f", "framemd5", "-"}).out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] != '#') ++cfrFrames;
  for (const Road& road : CameraRoads(clip, name)) {
    SCOPED_TRACE(road.name);
    // A two-second clip of 128 x 64 exports in a few seconds; a minute of
    // a quiet machine, stretched by the load, holds only a hang.
    const int limitMs = static_cast<int>(60000 * llog_testing::WaitScale() * llog_testing::kBuildSlowdown);
    const knife::ProcessResult r = knife::RunProcess(road.argv, limitMs);
    ASSERT_FALSE(r.timedOut) << "still running after " << limitMs << " ms";
    ASSERT_TRUE(r.started && r.signal == 0 && r.exitCode == 0)
        << "status " << r.exitCode << ", signal " << r.signal << ": " << r.output;
    if (road.argv[0] == std::string(COR_TRANSCODE) || c.shown == 60) {
      // The transcode writes each frame at its own time; the edits of
      // 1 ms after the first show its picture again, which is held over
      // them as one frame. The exports hold the first picture over the
      // empty edits of 1 ms before it while the sound plays (ffmpeg's
      // reader rounds each of them to 15 ticks of 1/15360 s: the start
      // ffprobe gives is 2.4 % early).
      const bool media = how.find(":media") != std::string::npos;
      const int held = media ? std::stoi(how.substr(5)) - 2 : 0;
      const int empty = !media && how.rfind("many:", 0) == 0 ? std::stoi(how.substr(5)) - 1 : 0;
      const int delay = road.argv[0] == std::string(COR_TRANSCODE) ? 0 : (empty * 30 + 500) / 1000;
      EXPECT_EQ(ProbeFrames(road.out), frames - held + delay);
    } else {
      EXPECT_NEAR(ProbeFrames(road.out), cfrFrames, 1) << "ffmpeg writes " << cfrFrames << " frames at " << fps;
    }
    if (c.shown != 60) {
      const std::vector<cv::Mat> exported = Frames(road.out, "export" + name + "_" + road.name);
      ASSERT_FALSE(exported.empty());
      EXPECT_EQ(Nearest(exported.back(), drawn[road.name]), 59) << "the clip's picture the export ends with";
    }
  }
  const ToolRun imported =
      Run({"/usr/bin/env", std::string("CORVANA_INSTALL_LOCATION=") + IMPORTER_LIBRARIES, IMPORTER_HOST,
           IMPORTER_PLUGIN, clip});
  EXPECT_EQ(imported.status, 0) << imported.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, UserMediaEditLists, testing::ValuesIn(kEditListCases),
                         [](const testing::TestParamInfo<EditListCase>& info) { return std::string(info.param.name); });

// A trim of a plain clip split in two edits that starts in either edit,
// and the preview started there: the export starts at the picture shown
// at that time and goes on with the frames that follow it. The split
// clip's frames are the clip's, at the clip's times (ffmpeg's own times
// of the split clip are a frame late after the split).
TEST_F(UserMedia, TrimsOfAClipSplitInTwoEditsStartAtThePictureShownThen) {
  const std::string split = Path("split_plain.mp4");
  const std::string plain = PlainClip();
  EditList(plain, split, "split:1000");
  const std::vector<cv::Mat> source = Frames(split, "split_source");
  const std::vector<double> times = FrameTimes(plain);
  ASSERT_EQ(source.size(), times.size());
  for (const double start : {0.5, 1.3}) {
    SCOPED_TRACE("a trim of the split clip from " + std::to_string(start) + " s");
    const std::string out = Path("split_trim_" + std::to_string(static_cast<int>(start * 10)) + ".mp4");
    const ToolRun job = Run({COR_FOOTAGE, "export", split, out, "--start", std::to_string(start), "--end", "1.8"});
    ASSERT_EQ(job.status, 0) << job.out << job.err;
    const std::vector<cv::Mat> exported = Frames(out, "split_export_" + std::to_string(static_cast<int>(start * 10)));
    size_t first = 0;
    while (first < times.size() && times[first] < start - 0.001) ++first;
    ASSERT_GE(exported.size(), 10u);
    for (size_t k = 0; k < 10; ++k) EXPECT_EQ(Nearest(exported[k], source), static_cast<int>(first + k)) << "frame " << k;
    // The preview started there shows ffmpeg's frame at that time first,
    // then frames that follow it in ffmpeg's order (a late one may be left
    // out on a loaded machine). It plays to the clip's end, so however slow
    // the machine its first frame is among those it presents.
    const ToolRun preview = Run({COR_PREVIEW, split, "--start", std::to_string(static_cast<int>(start * 1000))});
    ASSERT_EQ(preview.status, 0) << preview.err;
    std::vector<double> presented;
    std::vector<std::string> md5s;
    Presented(preview.out, presented, md5s);
    const std::vector<std::string> truth = FrameMd5s(split);
    ASSERT_FALSE(md5s.empty()) << preview.out;
    ASSERT_LT(first, truth.size());
    EXPECT_EQ(md5s.front(), truth[first]) << preview.out;
    size_t at = first;
    for (const std::string& md5 : md5s) {
      while (at < truth.size() && truth[at] != md5) ++at;
      EXPECT_LT(at, truth.size()) << md5 << " is not one of ffmpeg's frames after the ones before it";
    }
  }
}

// Files as users bring them, made by ffmpeg, each through the tool a user
// runs: sound of other codecs, whose exported AAC track is stored as long as
// the samples it holds (ffprobe's duration against the samples ffmpeg
// decodes of it); a clip at 30 a second after a long first frame, whose
// export holds every source frame in order (picture against ffmpeg's
// decode of the source) at its time; a sound-only MP4 and a WAV refused at
// import as holding no video, an Ogg video named .ogg as a type the program
// does not open; sound in a codec FFmpeg does not decode (one
// it does not know, one it knows without a decoder) refused at import and at
// export naming the codec as ffprobe names it; a clip of odd height exported whole at the
// nearest even size, and refused before the export at the odd size asked;
// edit lists of 3001 and 100 000 entries whose edits of 1 ms each show the
// first picture, exported with every frame due at a cost that does not grow
// with the entries; a clip with B-frames cut into three contiguous edits
// exported whole, and an edit list that plays the clip out of order exported
// in the order of its edits.
TEST_F(UserMedia, WhatUsersBringIsExportedWholeOrRefusedByName) {
  enum Kind { kSound, kEveryFrame, kNoVideo, kNotOpenedType, kUndecodableSound, kOddSize, kManyEdits, kEditOrder };
  struct Case {
    const char* name;
    Kind kind;
    const char* file;
    std::vector<std::string> make;  // ffmpeg's arguments before the file
    const char* edits = nullptr;    // the edit list written over ffmpeg's (edit_list.py)
    const char* damage = nullptr;   // the change damage_media.py makes to ffmpeg's file
    int from = 0;                   // kEditOrder: the clip's frame the export starts with
  };
  const std::vector<std::string> picture = {"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=30"};
  const std::vector<std::string> tone = {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"};
  const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b,
                       const std::vector<std::string>& c) {
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
  };
  const auto sound = [&](const char* codec) {
    return with(picture, tone, {"-t", "3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", codec});
  };
  const Case cases[] = {
      {"AC-3 sound", kSound, "ac3.mp4", sound("ac3")},
      {"E-AC-3 sound", kSound, "eac3.mp4", sound("eac3")},
      {"Apple Lossless sound in a MOV", kSound, "alac.mov", sound("alac")},
      {"MP3 sound", kSound, "mp3.mp4", sound("libmp3lame")},
      {"Opus sound", kSound, "opus.mp4", sound("libopus")},
      {"PCM sound in a MOV", kSound, "pcm.mov", sound("pcm_s16le")},
      {"a first frame of 0.18 s, then 30 a second", kEveryFrame, "long_first.mp4",
       with(picture, tone,
            {"-frames:v", "90", "-t", "3.2", "-vf", "settb=1/15360,setpts='if(eq(N,0),0,(N-1)*512+2765)'",
             "-fps_mode", "vfr", "-enc_time_base:v", "1:15360", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a",
             "aac"})},
      {"a sound-only MP4", kNoVideo, "voice.mp4", with(tone, {"-t", "2"}, {"-c:a", "aac"})},
      {"a WAV", kNoVideo, "voice.wav", with(tone, {"-t", "2"}, {})},
      {"an Ogg video (Theora and Vorbis), named as sound", kNotOpenedType, "video.ogg",
       with(picture, tone, {"-t", "2", "-c:v", "libtheora", "-c:a", "libvorbis"})},
      {"sound stored under a code FFmpeg does not know", kUndecodableSound, "unknown_sound.mov", sound("aac"),
       nullptr, "sound-entry-qqqq"},
      {"MPEG-H 3D Audio, which FFmpeg knows and does not decode", kUndecodableSound, "mpegh_sound.mp4",
       sound("aac"), nullptr, "sound-entry-mhm1"},
      {"MPEG-2 of 720 x 405", kOddSize, "odd.mp4",
       with({"-f", "lavfi", "-i", "testsrc2=size=720x406:rate=30,format=yuv444p"}, tone,
            {"-t", "2", "-vf", "crop=720:405:0:0,format=yuv420p", "-c:v", "mpeg2video", "-q:v", "3", "-c:a",
             "aac"})},
      {"3001 edits, 3000 of 1 ms showing the first picture, then the clip", kManyEdits, "edits3001.mp4",
       with(picture, tone, {"-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}), "many:3001:media"},
      {"100 000 edits, 99 999 of 1 ms showing the first picture, then the clip", kManyEdits, "edits100000.mp4",
       with(picture, tone, {"-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}),
       "many:100000:media"},
      {"a clip with B-frames cut into three contiguous edits", kEditOrder, "thirds.mp4",
       with(picture, tone, {"-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "20", "-c:a", "aac"}),
       "split:700:1400", nullptr, 0},
      {"an edit list that plays the second second first", kEditOrder, "swapped.mp4",
       with(picture, tone, {"-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "20", "-c:a", "aac"}),
       "swap:1000", nullptr, 30},
  };
  // Each case in a function of its own, so that a failed assertion ends only
  // its case.
  const auto check = [&](const Case& c) {
    const std::string clip = Path(c.file);
    std::vector<std::string> make = c.make;
    const std::string made = c.edits || c.damage ? clip + ".made" + clip.substr(clip.rfind('.')) : clip;
    make.push_back(made);
    Ffmpeg(make);
    if (c.edits) EditList(made, clip, c.edits);
    if (c.damage) {
      const ToolRun r = Run({"/usr/bin/python3", DAMAGE_MEDIA, c.damage, made, clip});
      ASSERT_EQ(r.status, 0) << r.err;
    }
    const std::string out = clip + ".export.mp4";
    switch (c.kind) {
      case kSound: {
        const ToolRun job = Run({COR_FOOTAGE, "export", clip, out});
        ASSERT_EQ(job.status, 0) << job.out << job.err;
        // The samples ffmpeg decodes of the export, at its 48 kHz.
        const ToolRun pcm = Run({"ffmpeg", "-nostdin", "-v", "error", "-i", out, "-map", "0:a:0", "-ac", "1", "-ar",
                                 "48000", "-f", "s16le", "-"});
        ASSERT_EQ(pcm.status, 0) << pcm.err;
        const double samples = static_cast<double>(pcm.out.size() / 2) / 48000.0;
        EXPECT_NEAR(samples, 3.0, 0.05) << "the export does not hold the source's sound";
        EXPECT_NEAR(StreamDuration(out, "a"), samples, 0.002) << "the track is not stored as long as its samples";
        break;
      }
      case kEveryFrame: {
        ASSERT_EQ(VideoEntry(clip, "r_frame_rate"), "30/1");
        const std::vector<cv::Mat> source = Frames(clip, "long_source");
        const std::vector<double> sourceTimes = FrameTimes(clip);
        ASSERT_EQ(source.size(), 90u);
        ASSERT_EQ(sourceTimes.size(), 90u);
        const ToolRun job = Run({COR_FOOTAGE, "export", clip, out});
        ASSERT_EQ(job.status, 0) << job.out << job.err;
        const std::vector<cv::Mat> exported = Frames(out, "long_out");
        const std::vector<double> outTimes = FrameTimes(out);
        ASSERT_EQ(exported.size(), outTimes.size());
        ASSERT_FALSE(exported.empty());
        // The source frame each exported one shows (the nearest among the
        // neighbours of where the last one was).
        std::vector<int> shows;
        int at = 0;
        for (const cv::Mat& m : exported) {
          const int from = std::max(0, at - 3), to = std::min(90, at + 6);
          at = from + Nearest(m, std::vector<cv::Mat>(source.begin() + from, source.begin() + to));
          shows.push_back(at);
        }
        EXPECT_TRUE(std::is_sorted(shows.begin(), shows.end())) << testing::PrintToString(shows);
        std::string missing, late;
        for (int k = 0; k < 90; ++k) {
          const auto first = std::find(shows.begin(), shows.end(), k);
          if (first == shows.end()) {
            missing += " " + std::to_string(k);
            continue;
          }
          // Shown from its own time, within a frame.
          const double t = outTimes[first - shows.begin()] - outTimes.front();
          if (std::abs(t - (sourceTimes[k] - sourceTimes.front())) > 1.0 / 30 + 1e-3)
            late += " " + std::to_string(k) + "@" + std::to_string(t);
        }
        EXPECT_TRUE(missing.empty()) << "source frames the export leaves out:" << missing;
        EXPECT_TRUE(late.empty()) << "source frames shown away from their times:" << late;
        EXPECT_NEAR(StreamDuration(out, "v"), StreamDuration(clip, "v"), 1.0 / 30 + 1e-3);
        break;
      }
      case kNoVideo: {
        const ToolRun r = Run({COR_FOOTAGE, "import", clip});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(std::string(c.file) + ": the file holds no video"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "a footage unit was made of it";
        break;
      }
      case kNotOpenedType: {
        // ffprobe's streams: there is a video in it.
        const ToolRun probe = Run({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                   "stream=codec_name", "-of", "csv=p=0", clip});
        ASSERT_NE(probe.out.find("theora"), std::string::npos) << probe.out << probe.err;
        const ToolRun r = Run({COR_FOOTAGE, "import", clip});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_NE(r.err.find(std::string(c.file) + ": not a type this program opens"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << "a footage unit was made of it";
        break;
      }
      case kUndecodableSound: {
        // FFmpeg's own answer: no decoder for the sound, and its name for
        // the codec (or the stored code where it knows none).
        ASSERT_NE(Run({"ffmpeg", "-nostdin", "-v", "error", "-i", clip, "-map", "0:a:0", "-f", "null", "-"}).status, 0)
            << "ffmpeg decodes the sound";
        const ToolRun probe = Run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                   "stream=codec_name,codec_tag_string", "-of", "csv=p=0", clip});
        const std::string fields = probe.out.substr(0, probe.out.find_first_of("\r\n"));
        const std::string name = fields.substr(0, fields.find(','));
        const std::string codec = name == "unknown" ? fields.substr(fields.find(',') + 1) : name;
        const std::string cause = "the sound is in a codec that cannot be decoded (" + codec + ")";
        const ToolRun imported = Run({COR_FOOTAGE, "import", clip});
        EXPECT_EQ(imported.status, 1) << imported.out << imported.err;
        EXPECT_NE(imported.err.find(std::string(c.file) + ": " + cause), std::string::npos) << imported.err;
        EXPECT_EQ(imported.out, "") << "a footage unit was made of it";
        const ToolRun job = Run({COR_FOOTAGE, "export", clip, out});
        EXPECT_EQ(job.status, 1) << job.out << job.err;
        EXPECT_NE(job.err.find("no export of " + clip + ": " + cause), std::string::npos) << job.err;
        EXPECT_FALSE(std::ifstream(out).good()) << "a file was left of the refused export";
        break;
      }
      case kOddSize: {
        ASSERT_EQ(VideoEntry(clip, "height"), "405");
        const ToolRun job = Run({COR_FOOTAGE, "export", clip, out});
        ASSERT_EQ(job.status, 0) << job.out << job.err;
        EXPECT_EQ(VideoEntry(out, "width") + "x" + VideoEntry(out, "height"), "720x404");
        EXPECT_EQ(ProbeFrames(out), ProbeFrames(clip));
        // One row less, drawn to the new size: the clip's picture, a little
        // blurred.
        EXPECT_GE(Psnr(FirstFrame(out), FirstFrame(clip)), 20.0) << "the export is not the clip's picture";
        const std::string asked = clip + ".asked.mp4";
        const ToolRun refused = Run({COR_FOOTAGE, "export", clip, asked, "--size", "720x405"});
        EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
        EXPECT_NE(refused.err.find("the size 720 x 405 is odd"), std::string::npos) << refused.err;
        EXPECT_FALSE(std::ifstream(asked).good()) << "a file was left of the refused export";
        break;
      }
      case kManyEdits: {
        // What the edits show at 30 a second, on FFmpeg's times: it lays
        // each edit of 1 ms out in whole ticks of the media's time base
        // (1/15360 s), 15 of them, so that the clip starts 15/15360 s after
        // the edit before it; the clip's 60 frames follow.
        const int edits = std::stoi(std::string(c.edits).substr(5)) - 1;
        // Every frame due at 30 over the edits of 1 ms, then the clip's 60.
        const int cfrFrames = (edits * 30 + 999) / 1000 + 60;
        // A clip of two seconds at 160 x 96 exports in a second or two; a
        // minute of a quiet machine, stretched by the load, holds only work
        // that grows with the entries.
        const int limitMs = static_cast<int>(60000 * llog_testing::WaitScale() * llog_testing::kBuildSlowdown);
        const knife::ProcessResult r = knife::RunProcess({COR_FOOTAGE, "export", clip, out}, limitMs);
        ASSERT_FALSE(r.timedOut) << "still running after " << limitMs << " ms";
        ASSERT_TRUE(r.started && r.signal == 0 && r.exitCode == 0)
            << "status " << r.exitCode << ", signal " << r.signal << ": " << r.output;
        EXPECT_EQ(ProbeFrames(out), cfrFrames) << cfrFrames << " frames are due at 30";
        // It begins with the first picture and ends with the clip's last.
        const std::vector<cv::Mat> source = Frames(made, "edits_source");
        ASSERT_EQ(source.size(), 60u);
        const std::vector<cv::Mat> exported = Frames(out, "edits_out");
        ASSERT_FALSE(exported.empty());
        EXPECT_EQ(Nearest(exported.front(), source), 0);
        EXPECT_EQ(Nearest(exported.back(), source), 59) << "the clip's picture the export ends with";
        break;
      }
      case kEditOrder: {
        // Each exported frame the clip's picture its edits show then (ffmpeg's
        // decode of the clip without the edit list), and the sound whole.
        const ToolRun job = Run({COR_FOOTAGE, "export", clip, out});
        ASSERT_EQ(job.status, 0) << job.out << job.err;
        const std::vector<cv::Mat> source = Frames(made, "order_source");
        ASSERT_EQ(source.size(), 60u);
        const std::vector<cv::Mat> exported = Frames(out, "order_out");
        ASSERT_EQ(exported.size(), 60u);
        std::string wrong;
        for (int k = 0; k < 60; ++k)
          if (const int shown = Nearest(exported[k], source); shown != (k + c.from) % 60)
            wrong += " " + std::to_string(k) + ":" + std::to_string(shown);
        EXPECT_TRUE(wrong.empty()) << "exported frames that are not the picture due (frame:picture):" << wrong;
        const ToolRun pcm = Run({"ffmpeg", "-nostdin", "-v", "error", "-i", out, "-map", "0:a:0", "-ac", "1", "-ar",
                                 "48000", "-f", "s16le", "-"});
        ASSERT_EQ(pcm.status, 0) << pcm.err;
        EXPECT_NEAR(static_cast<double>(pcm.out.size() / 2) / 48000.0, 2.0, 0.05) << "the sound is not whole";
        break;
      }
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check(c);
  }
}

// Sizes of 8 x 8 and less, asked with --size or taken from a 3 x 3 source:
// a flat clip exported at that size with every frame due (the rate worked
// out from the size, 33 bits a second at 2 x 2, is raised to the least the
// encoder takes, 1 kb/s), never "the export failed"; a camera file, whose
// panorama is stitched, exported by cor_footage and cor_export at 4 x 4 and
// refused before the export at 2 x 2 and 3 x 3 with the size named and the
// least one that exports (the blend draws the chroma at half the size); a
// plain 360 clip, which is not blended, exported at 2 x 2.
TEST_F(UserMedia, TheSmallestSizesAreExportedOrRefusedNamingTheSize) {
  const std::string plain = PlainClip();
  const std::string pano = Path("pano.mp4");
  Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x160:rate=30", "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
          pano});
  const std::string tiny = Path("tiny.mp4");
  Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=3x3:rate=30", "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv444p", tiny});
  corv_sample::SampleOptions o;
  const std::string camera = CameraClip(o);
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::string source, out;
    const char* size;  // as ffprobe gives it; nullptr: refused
  };
  const auto job = [&](const std::string& in, const std::string& out, const char* size) {
    std::vector<std::string> argv = {COR_FOOTAGE, "export", in, out};
    if (size) argv.insert(argv.end(), {"--size", size});
    return argv;
  };
  const auto road = [&](const std::string& out, const char* size) {
    return std::vector<std::string>{COR_EXPORT, "--no-stabilize", "--size", size, camera, out};
  };
  const Case cases[] = {
      {"--size 2x2", job(plain, Path("2x2.mp4"), "2x2"), plain, Path("2x2.mp4"), "2x2"},
      {"--size 4x4", job(plain, Path("4x4.mp4"), "4x4"), plain, Path("4x4.mp4"), "4x4"},
      {"--size 8x8", job(plain, Path("8x8.mp4"), "8x8"), plain, Path("8x8.mp4"), "8x8"},
      {"a 3 x 3 source at its own size", job(tiny, Path("3x3.mp4"), nullptr), tiny, Path("3x3.mp4"), "2x2"},
      {"a camera file at 4 x 4", job(camera, Path("cam4.mp4"), "4x4"), camera, Path("cam4.mp4"), "4x4"},
      {"a camera file at 2 x 2", job(camera, Path("cam2.mp4"), "2x2"), camera, Path("cam2.mp4"), nullptr},
      {"a camera file at 3 x 3", job(camera, Path("cam3.mp4"), "3x3"), camera, Path("cam3.mp4"), nullptr},
      {"a plain 360 clip at 2 x 2", job(pano, Path("pano2.mp4"), "2x2"), pano, Path("pano2.mp4"), "2x2"},
      {"cor_export at 4 x 4", road(Path("road4.mp4"), "4x4"), camera, Path("road4.mp4"), "4x4"},
      {"cor_export at 2 x 2", road(Path("road2.mp4"), "2x2"), camera, Path("road2.mp4"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun r = Run(c.argv);
    if (!c.size) {
      // One refusal, one exit code, whichever tool says it.
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      const std::string asked = *(std::find(c.argv.begin(), c.argv.end(), "--size") + 1);
      const std::string shown = asked.substr(0, asked.find('x')) + " x " + asked.substr(asked.find('x') + 1);
      EXPECT_NE(r.err.find("no export of " + c.source + " at --size " + asked + ": the size " + shown +
                           " is too small for a stitched panorama: its blend takes 4 x 4 at the least"),
                std::string::npos)
          << r.err;
      EXPECT_FALSE(std::ifstream(c.out).good()) << "a file was left of the refused export";
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(VideoEntry(c.out, "width") + "x" + VideoEntry(c.out, "height"), c.size);
    EXPECT_EQ(ProbeFrames(c.out), ProbeFrames(c.source));
  }
}

// An import of MP4s (H.264 and HEVC, with and without sound) says nothing of
// the decoders its fast probe keeps out on purpose: no "Codec (h264) not on
// whitelist" and no "Failed to open codec in avformat_find_stream_info" on
// standard error, each unit given; a file FFmpeg cannot open is still told
// in FFmpeg's words.
TEST_F(UserMedia, AnImportSaysNothingOfTheDecodersItsProbeKeepsOut) {
  const std::string plain = PlainClip(), hevc = Path("hevc.mp4"), silent = Path("silent.mp4");
  Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=30", "-t", "1", "-c:v", "libx265", "-x265-params",
          "log-level=error", "-pix_fmt", "yuv420p", "-tag:v", "hvc1", hevc});
  Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x96:rate=30", "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
          silent});
  for (const std::vector<std::string>& files : {std::vector<std::string>{plain}, {hevc}, {plain, hevc, silent}}) {
    SCOPED_TRACE(testing::PrintToString(files));
    std::vector<std::string> argv = {COR_FOOTAGE, "import"};
    argv.insert(argv.end(), files.begin(), files.end());
    const ToolRun r = Run(argv);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& file : files)
      EXPECT_NE(r.out.find("\"paths\":[\"" + file + "\"]"), std::string::npos) << r.out;
    for (const char* line : {"not on whitelist", "Failed to open codec"})
      EXPECT_EQ(r.err.find(line), std::string::npos) << r.err;
  }
  // The plain clip with its index cut off: FFmpeg's own cause still shows.
  std::ifstream whole(plain, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  const std::string cut = Path("cut.mp4");
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  const ToolRun r = Run({COR_FOOTAGE, "meta", cut});
  EXPECT_NE(r.err.find("moov atom not found"), std::string::npos) << r.err;
}

// A click track: 160 x 96 frames whose top half spells the frame's index in
// ten blocks of 16 pixels (bit k white at block k) and whose lower half
// flashes white on frame 15 of each second, beside sound that is silent but
// for a 5 ms click at each half second (the flashes' instants at 30 a
// second), made by ffmpeg with key frames every half second.
class ClickTrack {
 public:
  // What a file shows of it: the index each video frame spells, in the
  // decoder's order, with its time; the sound's clicks against the flashes.
  struct Read {
    std::vector<int> indices;
    std::vector<double> times;
    double offset = 0;     // the clicks' median time less their flashes', s
    int pairs = 0;         // clicks with a flash
    double sound = 0;      // the decoded sound's length, s
  };
  static std::vector<std::string> Make(const char* rate, const char* seconds) {
    return {"-f", "lavfi", "-i",
            std::string("nullsrc=size=160x96:rate=") + rate +
                ",geq=lum='if(lt(Y,48),if(bitand(N,pow(2,floor(X/16))),235,16),"
                "if(eq(mod(N,30),15),235,16))':cb=128:cr=128",
            "-f", "lavfi", "-i", "aevalsrc='if(between(mod(t,1),0.5,0.505),0.8*sin(2*PI*1000*t),0)':s=48000",
            "-t", seconds, "-c:v", "libx264", "-g", "15", "-pix_fmt", "yuv420p", "-c:a", "aac"};
  }
  static Read Of(const std::string& file, const std::vector<double>& times) {
    Read r;
    r.times = times;
    const tool_test::ToolRun video = tool_test::RunTool(
        "ffmpeg", {"-nostdin", "-v", "error", "-i", file, "-map", "0:v:0", "-fps_mode", "passthrough", "-s",
                   "160x96", "-pix_fmt", "gray", "-f", "rawvideo", "-"});
    constexpr size_t kFrame = 160 * 96;
    std::vector<double> flashes;
    bool lit = false;
    for (size_t f = 0; (f + 1) * kFrame <= video.out.size(); ++f) {
      const auto* px = reinterpret_cast<const unsigned char*>(video.out.data() + f * kFrame);
      int index = 0;
      for (int bit = 0; bit < 10; ++bit)
        if (px[24 * 160 + bit * 16 + 8] > 128) index |= 1 << bit;
      r.indices.push_back(index);
      double lower = 0;
      for (size_t i = 56 * 160; i < kFrame; ++i) lower += px[i];
      const bool flash = lower / static_cast<double>(kFrame - 56 * 160) > 128;
      if (flash && !lit && f < times.size()) flashes.push_back(times[f]);
      lit = flash;
    }
    // The sound on the file's timeline (silence before a late start), and
    // as stored.
    const auto pcm = [&](bool placed) {
      std::vector<std::string> a = {"-nostdin", "-v", "error", "-i", file, "-map", "0:a:0"};
      if (placed) a.insert(a.end(), {"-af", "aresample=async=1:first_pts=0"});
      a.insert(a.end(), {"-ac", "1", "-ar", "48000", "-f", "s16le", "-"});
      return tool_test::RunTool("ffmpeg", a).out;
    };
    r.sound = static_cast<double>(pcm(false).size() / 2) / 48000.0;
    const std::string placed = pcm(true);
    std::vector<double> offsets;
    int64_t last = -48000;
    for (size_t i = 0; 2 * i + 1 < placed.size(); ++i) {
      int16_t v = 0;
      std::memcpy(&v, placed.data() + 2 * i, 2);
      if (std::abs(static_cast<int>(v)) < 3000) continue;
      if (static_cast<int64_t>(i) - last > 24000) {
        const double click = static_cast<double>(i) / 48000.0;
        // The flash from 0.6 s after the click to 0.4 s before it: one a
        // second, and the delays of the cases lie within.
        for (double f : flashes)
          if (click - f > -0.6 && click - f <= 0.4) offsets.push_back(click - f);
      }
      last = static_cast<int64_t>(i);
    }
    r.pairs = static_cast<int>(offsets.size());
    if (!offsets.empty()) {
      std::nth_element(offsets.begin(), offsets.begin() + offsets.size() / 2, offsets.end());
      r.offset = offsets[offsets.size() / 2];
    }
    return r;
  }
};

// What users make of a clip with the tools they cut and mux with, through
// the window's export job: cuts by stream copy (ffmpeg -ss S -c copy) whose
// edit lasts a fraction of a frame past its last frame, exported with the
// frames the edit shows, each at its time; a picture or sound that starts
// late (ffmpeg -itsoffset, and a cut passed through mkvmerge and back, which
// leaves an empty video edit) exported with the file's own sync and all its
// sound; and a phone's clip whose frames lie off its rate's grid after a long
// first frame, each of its frames shown once. Judged by ffprobe's frame times
// and the frames' own content.
TEST_F(UserMedia, StreamCopiedCutsAndLateStreamsExportWholeAndInSync) {
  enum Kind { kCut, kSync, kEveryFrameOnce };
  struct Case {
    std::string name;
    Kind kind;
    std::string file;
    bool clickTrack = true;  // a click track (else a real clip, told by its pictures)
    // kSync: how far the export's sync may lie from the file's, s: a frame
    // where the picture is late (its frames come at most three quarters of
    // a frame early), half a sound frame of 1024 samples where the sound is.
    double within = 1.0 / 30 + 1e-3;
  };
  const std::string click = Path("click.mp4"), click2997 = Path("click2997.mp4");
  {
    std::vector<std::string> a = ClickTrack::Make("30", "6");
    a.push_back(click);
    Ffmpeg(a);
    a = ClickTrack::Make("30000/1001", "10.01");
    a.push_back(click2997);
    Ffmpeg(a);
  }
  const auto cut = [&](const std::string& in, const char* at, const std::string& name) {
    Ffmpeg({"-ss", at, "-i", in, "-c", "copy", Path(name)});
    return Path(name);
  };
  const auto late = [&](bool picture, const char* by, const std::string& name) {
    std::vector<std::string> a;
    if (picture) a = {"-itsoffset", by, "-i", click, "-i", click};
    else a = {"-i", click, "-itsoffset", by, "-i", click};
    for (const char* x : {"-map", "0:v", "-map", "1:a", "-c", "copy"}) a.push_back(x);
    a.push_back(Path(name));
    Ffmpeg(a);
    return Path(name);
  };
  std::vector<Case> cases = {
      {"a 29.97 fps clip cut at 2.317 s", kCut, cut(click2997, "2.317", "cut2997.mp4")},
      {"the picture 0.25 s late", kSync, late(true, "0.25", "picture025.mp4")},
      {"the picture 0.5 s late", kSync, late(true, "0.5", "picture05.mp4")},
      {"the sound 0.228 s late", kSync, late(false, "0.228", "sound0228.mp4"), true, 512.0 / 48000 + 1e-3},
  };
  {
    // A cut at 1 s through mkvmerge and back: the picture 0.08 s late.
    const std::string mkv = Path("cut.mkv"), back = Path("mkvmerge.mp4");
    const ToolRun merged = Run({"mkvmerge", "-q", "-o", mkv, cut(click, "1.0", "cut1.mp4")});
    ASSERT_EQ(merged.status, 0) << merged.out << merged.err;
    Ffmpeg({"-i", mkv, "-c", "copy", back});
    ASSERT_NEAR(StreamStart(back, "v") - StreamStart(back, "a"), 0.08, 0.01) << "not the empty edit users meet";
    cases.push_back({"a cut through mkvmerge and back", kSync, back});
  }
  const std::string phone = "/usr/share/forensics-samples/original-files/movie1/VID_20191220_170832.mp4";
  if (std::filesystem::exists(phone)) {
    cases.push_back({"the phone's clip cut at 0.3 s", kCut, cut(phone, "0.3", "phone03.mp4"), false});
    cases.push_back({"the phone's clip cut at 0.5 s", kCut, cut(phone, "0.5", "phone05.mp4"), false});
    cases.push_back({"the phone's clip, off its grid after a long first frame", kEveryFrameOnce, phone, false});
  } else {
    std::cout << "[  SKIPPED ] the phone clip's rows: Debian's forensics-samples-files is not installed (" << phone
              << ")\n";
  }
  // Each source frame as its index, or the frame of the real clip it is
  // nearest (among its neighbours: the pictures change little from one to the
  // next, a lot over some).
  const auto shown = [&](const std::string& file, const std::string& name, const std::vector<cv::Mat>& source) {
    std::vector<int> shows;
    int at = 0;
    for (const cv::Mat& m : Frames(file, name)) {
      cv::Mat small;
      cv::resize(m, small, cv::Size(96, 54), 0, 0, cv::INTER_AREA);
      const int from = std::max(0, at - 3), to = std::min(static_cast<int>(source.size()), at + 8);
      at = from + Nearest(small, std::vector<cv::Mat>(source.begin() + from, source.begin() + to));
      shows.push_back(at);
    }
    return shows;
  };
  const auto check = [&](const Case& c) {
    const std::string n = std::to_string(&c - cases.data());
    const std::string out = Path("export" + n + ".mp4");
    const ToolRun job = Run({COR_FOOTAGE, "export", c.file, out});
    ASSERT_EQ(job.status, 0) << job.out << job.err;
    const std::vector<double> inTimes = FrameTimes(c.file), outTimes = FrameTimes(out);
    ASSERT_FALSE(inTimes.empty());
    ASSERT_FALSE(outTimes.empty());
    std::vector<int> in, shows;
    if (c.clickTrack) {
      const ClickTrack::Read source = ClickTrack::Of(c.file, inTimes), exported = ClickTrack::Of(out, outTimes);
      in = source.indices;
      shows = exported.indices;
      if (c.kind == kSync) {
        ASSERT_GE(source.pairs, 4);
        EXPECT_GE(exported.pairs, source.pairs);
        EXPECT_NEAR(exported.offset, source.offset, c.within)
            << "the sound lies " << source.offset << " s after the picture in the file, " << exported.offset
            << " s in the export";
        EXPECT_NEAR(exported.sound, source.sound, 1.0 / 30) << "the export's sound is not the file's";
      }
    } else {
      std::vector<cv::Mat> source;
      for (const cv::Mat& m : Frames(c.file, "source" + n)) {
        cv::Mat small;
        cv::resize(m, small, cv::Size(96, 54), 0, 0, cv::INTER_AREA);
        source.push_back(small);
      }
      ASSERT_EQ(source.size(), inTimes.size());
      for (int k = 0; k < static_cast<int>(source.size()); ++k) in.push_back(k);
      shows = shown(out, "out" + n, source);
    }
    ASSERT_EQ(shows.size(), outTimes.size());
    switch (c.kind) {
      case kCut: {
        // The frames the edit shows, each once at its time.
        ASSERT_EQ(shows.size(), in.size()) << "ffprobe reads " << in.size() << " frames of the cut";
        std::string wrong;
        for (size_t k = 0; k < in.size(); ++k)
          if (shows[k] != in[k] || std::abs((outTimes[k] - outTimes[0]) - (inTimes[k] - inTimes[0])) > 1e-3)
            wrong += " " + std::to_string(k) + ":" + std::to_string(shows[k]) + "@" + std::to_string(outTimes[k]);
        EXPECT_TRUE(wrong.empty()) << "exported frames not the cut's frame at its time (frame:picture@s):" << wrong;
        break;
      }
      case kSync:
      case kEveryFrameOnce: {
        // Every source frame, in order; the first may be held (a late
        // start, a long first frame), every other one shown once.
        std::string missing, repeated;
        for (size_t k = 0; k < in.size(); ++k) {
          const auto count = std::count(shows.begin(), shows.end(), in[k]);
          if (count == 0) missing += " " + std::to_string(k);
          if (count > 1 && k > 0) repeated += " " + std::to_string(k);
        }
        EXPECT_TRUE(std::is_sorted(shows.begin(), shows.end())) << testing::PrintToString(shows);
        EXPECT_TRUE(missing.empty()) << "source frames left out:" << missing;
        EXPECT_TRUE(repeated.empty()) << "source frames shown more than once:" << repeated;
        break;
      }
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    check(c);
  }
}

// A reframe's view outside its ranges is refused with the usage, naming the
// value and its range (the field of view within what the CPU remap plan and
// the renderer draw alike: at its ends the two roads' views agree); a view
// of a flat clip is refused naming it; the result line of a plain 360 clip
// names no stitching it did not draw.
TEST_F(UserMedia, ViewsAreRefusedNamingTheValueAndItsRange) {
  const std::string flat = PlainClip();
  const std::string pano = Path("pano.mp4");
  Ffmpeg({"-f", "lavfi", "-i",
          "nullsrc=size=320x160:rate=30,format=yuv420p,geq=lum='40+0.4*X+0.3*Y+40*sin(X/5)*sin(Y/4)':"
          "cb='128+50*sin(X/20)':cr='128+50*cos(Y/15)'",
          "-t", "1", "-c:v", "libx264", "-crf", "12", pano});
  const struct {
    const char* view;
    const char* told;
  } wrong[] = {{"0,95,90", "--view 0,95,90: the tilt 95 is outside -90 to 90 degrees"},
               {"400,0,60", "--view 400,0,60: the pan 400 is outside -360 to 360 degrees"},
               {"0,0,1e-300", "--view 0,0,1e-300: the field of view 1e-300 is outside 1 to 170 degrees"},
               {"0,0,179.99999999", "the field of view 179.99999999 is outside 1 to 170 degrees"},
               {"0,0", "--view takes PAN,TILT,FOV in degrees, not 0,0"}};
  for (const auto& w : wrong) {
    SCOPED_TRACE(w.view);
    const ToolRun r = Run({COR_FOOTAGE, "export", pano, Path("wrong.mp4"), "--view", w.view});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find(w.told), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
  }
  {
    const ToolRun r = Run({COR_FOOTAGE, "export", flat, Path("flat_view.mp4"), "--view", "30,10,60"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("no export of " + flat + " with --view: it is a flat video"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(Path("flat_view.mp4")));
  }
  // The field of view's ends, on both roads.
  for (const char* view : {"20,10,1", "20,10,170"}) {
    SCOPED_TRACE(view);
    cv::Mat drawn[2];
    int k = 0;
    for (const char* road : {"cpu", "gl"}) {
      const std::string out = Path(std::string("view_") + road + ".mp4");
      const ToolRun r = Run({COR_FOOTAGE, "export", pano, out, "--size", "320x180", "--view", view, "--road", road});
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(r.out.find("\"stitched\":false"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("\"dynamic_stitch\":false"), std::string::npos) << "nothing was stitched: " << r.out;
      EXPECT_NE(r.out.find("\"image_fusion\":false"), std::string::npos) << "nothing was fused: " << r.out;
      drawn[k++] = FirstFrame(out);
    }
    ASSERT_FALSE(drawn[0].empty());
    ASSERT_EQ(drawn[0].size(), drawn[1].size());
    const double psnr = cv::PSNR(drawn[0], drawn[1]);
    std::printf("--view %s: the CPU remap plan against the renderer %.1f dB\n", view, psnr);
    EXPECT_GE(psnr, 30.0);
  }
}

// A plain 360 clip (an equirectangular MP4, stored upright or turned) named
// to cor_export, which stitches camera files, is refused before any work on
// standard error only, naming the program that exports and reframes it.
TEST_F(UserMedia, CorExportRefusesAPlain360ClipNamingCorFootage) {
  const std::string upright = Path("pano.mp4"), turned = Path("pano_turned.mp4"), stored = Path("stored.mp4");
  Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x160:rate=30", "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p",
          upright});
  Ffmpeg({"-i", upright, "-vf", "transpose=clock", "-c:v", "libx264", "-pix_fmt", "yuv420p", stored});
  Ffmpeg({"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=90", turned});
  for (const std::string& clip : {upright, turned}) {
    SCOPED_TRACE(clip);
    const std::string out = Path("out.mp4");
    const ToolRun r = Run({COR_EXPORT, clip, out});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(r.out, "") << "standard output holds results only";
    EXPECT_NE(r.err.find(clip + " is a plain 360 video"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cor_footage export"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Requesting"), std::string::npos) << "the refusal comes before any drawing: " << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// A trim made by the program starts its sound at the in-point's own sample,
// whatever the sound codec's frame size (1024 samples for AAC, 1536 for
// AC-3): the click track cut at in-points between the sound's frames keeps
// its clicks on its flashes within a millisecond. Judged by the decoded
// sound against ffprobe's frame times.
TEST_F(UserMedia, ATrimStartsItsSoundAtTheInPoint) {
  struct Codec {
    const char* name;
    const char* audio;
    std::vector<double> starts;
  } codecs[] = {{"AAC", "aac", {1.0, 2.5, 3.0}}, {"AC-3", "ac3", {2.5, 3.0}}};
  for (const Codec& codec : codecs) {
    const std::string click = Path(std::string("click_") + codec.audio + ".mp4");
    std::vector<std::string> a = ClickTrack::Make("30", "6");
    a.back() = codec.audio;
    a.push_back(click);
    Ffmpeg(a);
    const ClickTrack::Read source = ClickTrack::Of(click, FrameTimes(click));
    ASSERT_GE(source.pairs, 5);
    for (double start : codec.starts) {
      SCOPED_TRACE(std::string(codec.name) + ", trimmed from " + std::to_string(start) + " s");
      const std::string out = Path(std::string("trim_") + codec.audio + std::to_string(int(start * 10)) + ".mp4");
      const ToolRun job = Run({COR_FOOTAGE, "export", click, out, "--start", std::to_string(start), "--end",
                               std::to_string(start + 3.0)});
      ASSERT_EQ(job.status, 0) << job.out << job.err;
      const ClickTrack::Read exported = ClickTrack::Of(out, FrameTimes(out));
      std::printf("%s trimmed from %.1f s: the clicks %.2f ms after their flashes (the file's %.2f ms)\n", codec.name,
                  start, exported.offset * 1e3, source.offset * 1e3);
      EXPECT_GE(exported.pairs, 2);
      EXPECT_NEAR(exported.offset, source.offset, 1e-3);
    }
  }
}

}  // namespace
