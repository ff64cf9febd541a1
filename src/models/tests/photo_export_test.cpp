// The photo paths of the export thread on footage made for the test: a
// synthcam camera photo exported as a 2048 x 1024 panorama (its tags read by
// exiv2 and exiftool, its picture against cor_stitch of the same frame), a
// flat photo, an interval series (with an unreadable member and one cut
// short, each named with its cause, and cancelled), hostile photos refused
// on every photo road within a memory bound,
// the frames of a synthcam video numbered across two jobs, and the frames of
// a static time-lapse (a motion-JPEG stream before its camera trailer).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "atelier_testing/test_support.h"
#include "exporter/ExporterClip.h"
#include "exporter/video/VideoReader.h"
#include "export_job_outcome.h"
#include "knifebase/AsideFile.h"
#include "knifebase/Process.h"
#include "jpeg_whole_testing/hostile_jpegs.h"
#include "atelier_testing/process_memory.h"
#include "llog_testing/log_capture.h"
#include "llog_testing/small_disk.h"
#include "llog_testing/wait_limit.h"
#include "meta_data/metadata_cache.h"
#include "models/persistent_export_param.h"
#include "models/runnable_exporter.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "project/rendering/project_source.h"
#include "meta_data/corva_metadata.h"
#include "models/footage_type.h"
#include "sample_writer.h"
#include "utilities/helpers.h"

namespace atelier {
namespace {

namespace fs = std::filesystem;
using testing::Outcome;
using testing::Report;
using testing::runJob;
using Tags = testing::MetadataTags;
using testing::exifToolTags;
using testing::exiv2Tags;


std::string run(const std::vector<std::string>& argv, bool& ok) {
  const knife::ProcessResult r = knife::RunProcess(argv);
  ok = r.Succeeded();
  return r.output;
}

std::string get(const Tags& tags, const std::string& key) {
  const auto it = tags.find(key);
  return it == tags.end() ? "<absent>" : it->second;
}

class PhotoExport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<QTemporaryDir>();
    failure_.clear();
    const auto require = [](bool ok, const std::string& what) {
      if (!ok && failure_.empty()) failure_ = what;
    };
    bool ok = false;
    const std::string cam = run({SYNTHCAM_PROGRAM, "--offset", kOffset, "--out", Path("frames"), "--frames", "30",
                                 "--fps", "30", "--corv", Path("shot.corv"), "--corp", Path("photo.jpg")},
                                ok);
    require(ok, "synthcam: " + cam);
    const std::string exif = run({"exiv2", "-Mset Exif.Image.Make Corvana", "-Mset Exif.Image.Model Corvana Heron X2",
                                  "-Mset Exif.Image.DateTime 2021:03:04 05:06:07", "-Mset Exif.Image.XResolution 72/1",
                                  "-Mset Exif.Photo.UserComment charset=Ascii hello", Path("photo.jpg")},
                                 ok);
    require(ok, "exiv2: " + exif);
    for (const char* name : {"a.b.jpg", "c.jpg", "d.jpg"}) {
      const std::string out = run(
          {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x360", "-frames:v", "1", Path(name)},
          ok);
      require(ok, std::string("ffmpeg ") + name + ": " + out);
    }
    QFile text(QPath("broken.jpg"));
    require(text.open(QIODevice::WriteOnly) && text.write("not a picture") > 0, "no broken.jpg");
    // Static time-lapses: the Quill's, and the same stream with another
    // camera's trailer. Each trailer holds a thumbnail, a JPEG as the frames
    // are, and the frames' capture times.
    const std::string thumb = run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=96x96", "-frames:v",
                                   "1", "-c:v", "mjpeg", "-f", "image2", Path("thumbnail.jpg")},
                                  ok);
    require(ok, "ffmpeg thumbnail: " + thumb);
    QFile thumbnail(QPath("thumbnail.jpg"));
    require(thumbnail.open(QIODevice::ReadOnly), "no thumbnail.jpg");
    const QByteArray thumbBytes = thumbnail.readAll();
    // The Quill's again with its frames as a camera's encoder writes them,
    // without a JFIF header: FFmpeg's probe reads such a small file whole,
    // trailer and all.
    const std::string frames = run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x320", "-vf",
                                    "setsar=0", "-frames:v", std::to_string(kTimelapseFrames), "-c:v", "mjpeg",
                                    "-q:v", "3", "-start_number", "0", Path("camera_%03d.jpg")},
                                   ok);
    require(ok, "ffmpeg camera frames: " + frames);
    struct Timelapse {
      const char* camera;
      std::string name;
      bool cameraFrames;
    };
    for (const Timelapse& t : {Timelapse{"Corvana Quill", TimelapseName("Corvana Quill"), false},
                               Timelapse{"Corvana Heron2", TimelapseName("Corvana Heron2"), false},
                               Timelapse{"Corvana Quill", kCameraFramesTimelapse, true}}) {
      corv_sample::SampleOptions o;
      o.motion_jpeg = true;
      o.camera = t.camera;
      o.single_lens = true;
      o.lens_size = 320;
      o.seconds = 1;
      o.fps = 30;
      o.frames = 0;
      if (t.cameraFrames) {
        o.image_sequence = Path("camera_%03d.jpg");
        o.frames = kTimelapseFrames;
        o.width = o.height = 320;
      }
      o.offset = kTimelapseOffset;
      o.extra_metadata["sub_media_type"] = std::string("\x08\0\0\0", 4);
      o.extra_blocks.push_back({2, std::vector<uint8_t>(thumbBytes.begin(), thumbBytes.end())});
      // The capture time of every frame, one each 2 s.
      std::vector<uint8_t> times;
      for (int64_t k = 0; k < kTimelapseFrames; ++k) {
        const int64_t ms = 1000 + 2000 * k;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&ms);
        times.insert(times.end(), bytes, bytes + sizeof ms);
      }
      o.extra_blocks.push_back({6, times});
      std::string error;
      require(corv_sample::MakeVideo(Path(t.name), o, error) == 0, "time-lapse: " + error);
    }
  }
  static constexpr const char* kCameraFramesTimelapse = "quill_camera_frames.corv";
  static std::string TimelapseName(const std::string& camera) {
    return camera == "Corvana Quill" ? "quill_timelapse.corv" : "heron_timelapse.corv";
  }
  // A failed fixture fails every test with its reason (a failure in the
  // suite's set-up would only skip them).
  void SetUp() override { ASSERT_TRUE(failure_.empty()) << failure_; }
  static void TearDownTestSuite() {
    MetadataCache::instance().clear();
    dir_.reset();
  }
  static std::string Path(const std::string& name) {
    return dir_->filePath(QString::fromStdString(name)).toStdString();
  }
  static QString QPath(const std::string& name) { return QString::fromStdString(Path(name)); }

  std::shared_ptr<PersistentExportParam> PhotoRecord(const std::string& source, const std::string& dest, int w, int h) {
    auto p = std::make_shared<PersistentExportParam>();
    p->setFilePath(QPath(source));
    p->exportKind = PersistentExportParam::SingleImage;
    p->destFile = QPath(dest);
    p->outputDir = dir_->path();
    p->setResolution(w, h);
    return p;
  }
  // An interval group of the photos, registered under its first path.
  std::shared_ptr<PersistentExportParam> SeriesRecord(const std::vector<std::string>& names, const std::string& out) {
    auto group = std::make_shared<SourceGroup>();
    for (const auto& n : names) group->addPath(QPath(n));
    group->setFootageType(5);
    registry_->addSourceGroup(QPath(names.front()), group);
    auto p = std::make_shared<PersistentExportParam>();
    p->filePath = QPath(names.front());
    p->exportKind = PersistentExportParam::IntervalSequence;
    p->outputDir = QPath(out);
    p->destFile = QPath(out);
    p->setResolution(640, 360);
    return p;
  }

  // Runs the record's job to its end; its reports (and progress in `o`).
  std::vector<Report> Export(const std::shared_ptr<PersistentExportParam>& param, Outcome& o) {
    return testing::exportRecord(registry_, param, o);
  }

  // One fisheye lens filling a 320 x 320 frame.
  static constexpr const char* kTimelapseOffset = "1_160.000_160.000_160.000_0.000_0.000_0.000_320_320_528";
  static constexpr int kTimelapseFrames = 30;
  static constexpr const char* kOffset =
      "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";
  static inline std::unique_ptr<QTemporaryDir> dir_;
  static inline std::string failure_;
  std::shared_ptr<SourceGroupManager> registry_ = std::make_shared<SourceGroupManager>();
};

// An image-sequence job over the seconds from start to end.
std::shared_ptr<PersistentExportParam> FramesRecord(const QString& source, const QString& out, float start, float end,
                                                    int width = 640, int height = 320) {
  auto param = std::make_shared<PersistentExportParam>();
  param->setFilePath(source);
  param->exportKind = PersistentExportParam::ImageSequence;
  param->outputDir = out;
  param->destFile = out;
  param->fileName = out;
  param->setResolution(width, height);
  param->startTime = start;
  param->endTime = end;
  return param;
}

using llog_testing::SmallDisk;

// A photo exported to a destination without room (none at all, or room that
// runs out within the picture): the job's report and an E line give the
// file system's reason, and nothing is left there.
TEST_F(PhotoExport, AnExportToAFullDestinationSaysWhy) {
  Outcome o;
  ASSERT_EQ(Export(PhotoRecord("photo.jpg", "roomy.jpg", 2048, 1024), o), std::vector<Report>{Report(2, 0, "Finished")});
  const uint64_t whole = static_cast<uint64_t>(QFileInfo(QPath("roomy.jpg")).size());
  ASSERT_GT(whole, 16384u);
  struct Case {
    const char* size;
    uint64_t free;  // what is left free on it, where less than its size
  } cases[] = {{"16k", UINT64_MAX}, {"4m", 4096}, {"4m", whole / 2}, {"4m", (whole - 8192) / 4096 * 4096}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.size) + ", " + std::to_string(c.free) + " bytes free");
    SmallDisk disk(Path("full"), c.size);
    if (!disk.mounted) GTEST_SKIP() << "no tmpfs can be mounted here (the test needs root)";
    if (c.free != UINT64_MAX) {
      ASSERT_TRUE(QDir().mkpath(QPath("full/filled")));
      ASSERT_TRUE(disk.LeaveFree(c.free, "filled/filler"));
    }
    std::vector<Report> reports;
    std::string log;
    {
      llog_testing::LogCapture capture;
      Outcome full;
      reports = Export(PhotoRecord("photo.jpg", "full/pano.jpg", 2048, 1024), full);
      log = capture.text();
    }
    EXPECT_EQ(reports, std::vector<Report>{Report(0, -1, "Failed to export image: No space left on device")});
    EXPECT_NE(log.find(" E "), std::string::npos) << log;
    EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;
    EXPECT_TRUE(QDir(QPath("full")).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }
}

// The exported panorama passes exiftool's validation without a warning.
TEST_F(PhotoExport, AnExportedPhotoValidates) {
  Outcome o;
  ASSERT_EQ(Export(PhotoRecord("photo.jpg", "valid.jpg", 2048, 1024), o), std::vector<Report>{Report(2, 0, "Finished")});
  const std::string validation = testing::exifToolValidation(Path("valid.jpg"));
  std::printf("exiftool -validate of the photo road's JPEG:\n%s", validation.c_str());
  EXPECT_NE(validation.find(": OK"), std::string::npos) << validation;
  EXPECT_EQ(validation.find("Warning"), std::string::npos) << validation;
  // The source's 72 dpi.
  EXPECT_EQ(get(exifToolTags(Path("valid.jpg")), "IFD0:XResolution"), "72");
}

// A legal name of 255 bytes: the file beside it while it is written takes a
// shortened name, the photo keeps its own and its tags.
TEST_F(PhotoExport, APhotoNamed255BytesLongExports) {
  const std::string name = std::string(251, 'p') + ".jpg";
  ASSERT_EQ(name.size(), 255u);
  ASSERT_TRUE(QDir().mkpath(QPath("long")));
  Outcome o;
  EXPECT_EQ(Export(PhotoRecord("photo.jpg", "long/" + name, 1024, 512), o),
            std::vector<Report>{Report(2, 0, "Finished")});
  EXPECT_EQ(QDir(QPath("long")).entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromStdString(name)});
  EXPECT_EQ(QImageReader(QPath("long/" + name)).size(), QSize(1024, 512));
  EXPECT_EQ(get(exiv2Tags(Path("long/" + name)), "Exif.Image.Make"), "Corvana");
}

// The camera photo's bytes, where its first scan's coded data begins and
// where it ends (the next marker that is no stuffed byte or restart marker).
struct ScanBytes {
  QByteArray bytes;
  int begin = -1, end = -1;
};

ScanBytes scanOf(const QString& path) {
  ScanBytes scan;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return scan;
  scan.bytes = file.readAll();
  const QByteArray& b = scan.bytes;
  const int sos = b.indexOf(QByteArray("\xFF\xDA", 2));
  if (sos < 0 || sos + 4 > b.size()) return scan;
  scan.begin = sos + 2 + ((uchar(b[sos + 2]) << 8) | uchar(b[sos + 3]));
  for (int i = scan.begin; i + 1 < b.size(); ++i) {
    const uchar next = uchar(b[i + 1]);
    if (uchar(b[i]) == 0xFF && next != 0x00 && (next < 0xD0 || next > 0xD7)) {
      scan.end = i;
      break;
    }
  }
  return scan;
}

// A program's status and what it wrote to both its outputs.
std::pair<int, std::string> runMerged(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForFinished(llog_testing::WaitLimitMs(120000))) {
    p.kill();
    p.waitForFinished();
    return {-1, "still running after its limit"};
  }
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll().toStdString()};
}

// A camera photo cut short (its first quarter, as a copy from a card that
// stopped) and one whose coded data is damaged within (4000 bytes zeroed, its
// end marker kept): the photo job refuses each, naming the file and the
// decoder's cause, and writes nothing; cor_stitch, the import and the
// thumbnail refuse them as well. The whole photo exports and gets its
// thumbnail (the control).
TEST_F(PhotoExport, ACutOrDamagedCameraPhotoIsRefusedWithItsCause) {
  const ScanBytes scan = scanOf(QPath("photo.jpg"));
  ASSERT_GT(scan.begin, 0);
  ASSERT_GT(scan.end - scan.begin, 3 * 4000) << "the photo's coded data is too short for the damage";
  QByteArray cut = scan.bytes.left(scan.bytes.size() / 4), damaged = scan.bytes;
  const int at = scan.begin + (scan.end - scan.begin) / 3;
  for (int i = at; i < at + 4000; ++i) damaged[i] = '\0';
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {{"cut.jpg", cut}, {"damaged.jpg", damaged}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      QFile file(QPath(c.name));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      ASSERT_EQ(file.write(c.bytes), c.bytes.size());
    }
    const std::string out = std::string("refused_") + c.name;
    Outcome o;
    std::vector<Report> reports;
    std::string log;
    {
      llog_testing::LogCapture capture;
      reports = Export(PhotoRecord(c.name, out, 1024, 512), o);
      log = capture.text();
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(std::get<0>(reports[0]), 0);
    EXPECT_EQ(std::get<1>(reports[0]), -1);
    const std::string message = std::get<2>(reports[0]).toStdString();
    const std::string refusal = "Failed to export image: " + Path(c.name) + " does not decode whole: ";
    EXPECT_EQ(message.rfind(refusal, 0), 0u) << message;
    EXPECT_NE(message.find("JPEG"), std::string::npos) << message;
    EXPECT_NE(log.find(" E "), std::string::npos) << log;
    EXPECT_FALSE(QFileInfo::exists(QPath(out)));
    EXPECT_TRUE(knife::AsidesOf(Path(out)).empty());

    const QString stitched = QPath(std::string("stitched_") + c.name + ".png");
    const auto stitch = runMerged(COR_STITCH, {"--no-seam", "--size", "512x256", "--offset", kOffset, QPath(c.name), stitched});
    EXPECT_EQ(stitch.first, 1) << stitch.second;
    EXPECT_NE(stitch.second.find(Path(c.name) + " does not decode whole: "), std::string::npos) << stitch.second;
    EXPECT_FALSE(QFileInfo::exists(stitched));

    const auto import = runMerged(COR_FOOTAGE, {"import", QPath(c.name)});
    EXPECT_EQ(import.first, 1) << import.second;
    EXPECT_NE(import.second.find("cor_footage: " + Path(c.name) + ": the picture is cut short or damaged"),
              std::string::npos)
        << import.second;

    const QString thumbnail = QPath(std::string("thumb_") + c.name + ".png");
    const auto thumb = runMerged(COR_FOOTAGE, {"thumb", QPath(c.name), thumbnail});
    EXPECT_EQ(thumb.first, 1) << thumb.second;
    EXPECT_NE(thumb.second.find(Path(c.name) + " does not decode whole: "), std::string::npos) << thumb.second;
    EXPECT_FALSE(QFileInfo::exists(thumbnail));
  }
  Outcome o;
  EXPECT_EQ(Export(PhotoRecord("photo.jpg", "whole.jpg", 1024, 512), o), std::vector<Report>{Report(2, 0, "Finished")});
  const auto thumb = runMerged(COR_FOOTAGE, {"thumb", QPath("photo.jpg"), QPath("thumb_whole.png")});
  EXPECT_EQ(thumb.first, 0) << thumb.second;
  EXPECT_TRUE(QFileInfo::exists(QPath("thumb_whole.png")));
}

// A program run with both outputs in one, its status, output and peak
// resident size.
knife::ProcessResult measured(std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"});
  return knife::RunProcess(argv, llog_testing::WaitLimitMs(120000));
}

// What the import's check says of a refused photo, by the check's verdict.
std::string importWords(rir::JpegVerdict verdict) {
  switch (verdict) {
    case rir::JpegVerdict::kUnsupported: return "the picture is coded in a way this program does not read";
    case rir::JpegVerdict::kTooLarge: return "the picture is too large to decode";
    default: return "the picture is cut short or damaged";
  }
}

// Photos that other programs, damaged cards and attackers make from the
// camera photo (progressive and arithmetic-coded re-codings by jpegtran, cut
// and damaged copies, a 12-bit frame header, a kilobyte progressive JPEG
// claiming 30000 x 30000 or 16000 x 16000 pixels): every road refuses each
// with the same cause, naming the file, within a few hundred MB (each
// program's peak measured, and the job's growth over the test process):
// the photo job, cor_stitch, the import, the thumbnail, cor_single_hdr and
// cor_effects. The whole progressive re-coding exports as the baseline photo
// does.
TEST_F(PhotoExport, HostilePhotosAreRefusedOnEveryRoadWithinAMemoryBound) {
  std::string error;
  const std::vector<jpeg_whole_testing::HostilePhoto> photos =
      jpeg_whole_testing::MakeHostilePhotos(Path("photo.jpg"), dir_->path().toStdString(), error);
  ASSERT_FALSE(photos.empty()) << error;
  constexpr long kToolPeakKib = 400 * 1024;
  constexpr int64_t kToolCpuMs = 4000;
  constexpr double kJobGrowthMiB = 300;
  for (const jpeg_whole_testing::HostilePhoto& photo : photos) {
    if (photo.verdict == rir::JpegVerdict::kWhole) continue;
    SCOPED_TRACE(photo.name);
    const std::string path = Path(photo.name), out = "refused_" + photo.name;
    Outcome o;
    testing::resetPeak();
    const double before = testing::residentMiB();
    const std::vector<Report> reports = Export(PhotoRecord(photo.name, out, 1024, 512), o);
    const double growth = testing::peakMiB() - before;
    EXPECT_LT(growth, kJobGrowthMiB) << "the job's peak grew by " << growth << " MiB";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(std::get<0>(reports[0]), 0);
    const std::string message = std::get<2>(reports[0]).toStdString();
    EXPECT_EQ(message.rfind("Failed to export image: " + path + " ", 0), 0u) << message;
    EXPECT_NE(message.find(photo.cause), std::string::npos) << message;
    EXPECT_FALSE(QFileInfo::exists(QPath(out)));

    const std::string stitched = Path("stitched_" + photo.name + ".png");
    const std::string picture = Path("tool_" + photo.name);
    const struct {
      const char* road;
      std::vector<std::string> argv;
      std::string words;
      std::string written;
    } roads[] = {
        {"cor_stitch", {COR_STITCH, "--no-seam", "--size", "512x256", "--offset", kOffset, path, stitched},
         path + " ", stitched},
        {"import", {COR_FOOTAGE, "import", path}, "cor_footage: " + path + ": " + importWords(photo.verdict), ""},
        {"thumbnail", {COR_FOOTAGE, "thumb", path, picture + ".png"}, "no thumbnail of " + path + ": " + path + " ",
         picture + ".png"},
        {"cor_single_hdr", {COR_SINGLE_HDR, path, picture, "--compute", "cpu"}, "cor_single_hdr: " + path + " ",
         picture},
        {"cor_effects", {COR_EFFECTS, path, picture, "--adjust", "saturation=20"}, "cor_effects: error: " + path + " ",
         picture},
    };
    for (const auto& road : roads) {
      SCOPED_TRACE(road.road);
      const knife::ProcessResult r = measured(road.argv);
      EXPECT_EQ(r.exitCode, 1) << r.output;
      EXPECT_NE(r.output.find(road.words), std::string::npos) << r.output;
      // The import's words for a damaged photo are its own; the others give
      // the check's.
      if (photo.verdict != rir::JpegVerdict::kDamaged || std::string(road.road) != "import") {
        EXPECT_NE(r.output.find(photo.cause), std::string::npos) << r.output;
      }
      EXPECT_LT(r.peakKib, kToolPeakKib) << "peak " << r.peakKib / 1024 << " MiB";
      EXPECT_LT(r.cpuMs, kToolCpuMs) << "processor time " << r.cpuMs << " ms";
      // A photo coded in a way the program does not read says the way out.
      if (photo.verdict == rir::JpegVerdict::kUnsupported) {
        EXPECT_NE(r.output.find("re-save it as a baseline 8-bit JPEG"), std::string::npos) << r.output;
      }
      if (!road.written.empty()) {
        EXPECT_FALSE(fs::exists(road.written));
      }
    }
  }

  // The whole progressive re-coding: the same coefficients, the same panorama.
  Outcome fromProgressive, fromBaseline;
  ASSERT_EQ(Export(PhotoRecord("progressive.jpg", "from_progressive.jpg", 1024, 512), fromProgressive),
            std::vector<Report>{Report(2, 0, "Finished")});
  ASSERT_EQ(Export(PhotoRecord("photo.jpg", "from_baseline.jpg", 1024, 512), fromBaseline),
            std::vector<Report>{Report(2, 0, "Finished")});
  const cv::Mat progressive = cv::imread(Path("from_progressive.jpg")), baseline = cv::imread(Path("from_baseline.jpg"));
  ASSERT_FALSE(baseline.empty());
  ASSERT_EQ(progressive.size(), baseline.size());
  EXPECT_GT(cv::PSNR(progressive, baseline), 50.0);
  EXPECT_GT(cv::mean(baseline)[1], 20.0) << "a lit panorama";
  // A progressive script that stops before its last refinements: the same
  // picture, a little coarser, and imported.
  Outcome fromShortScript;
  ASSERT_EQ(Export(PhotoRecord("progressive_short_script.jpg", "from_short_script.jpg", 1024, 512), fromShortScript),
            std::vector<Report>{Report(2, 0, "Finished")});
  const cv::Mat shortScript = cv::imread(Path("from_short_script.jpg"));
  ASSERT_EQ(shortScript.size(), baseline.size());
  EXPECT_GT(cv::PSNR(shortScript, baseline), 30.0);
  const knife::ProcessResult imported = measured({COR_FOOTAGE, "import", Path("progressive_short_script.jpg")});
  EXPECT_EQ(imported.exitCode, 0) << imported.output;
  for (const char* tool : {COR_SINGLE_HDR, COR_EFFECTS}) {
    const std::string result = Path(std::string("whole_") + fs::path(tool).filename().string() + ".jpg");
    const knife::ProcessResult r =
        measured(std::string(tool) == COR_SINGLE_HDR
                     ? std::vector<std::string>{tool, Path("progressive.jpg"), result, "--compute", "cpu"}
                     : std::vector<std::string>{tool, Path("progressive.jpg"), result, "--adjust", "saturation=20"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(fs::exists(result)) << tool;
  }
}

// A flat grey JPEG of 16384 x 16384 pixels (3 MB: the whole-picture check's
// most pixels) on each road within what that road holds, each program's
// peak measured: cor_stitch refuses it before decoding, naming the size and
// its limit (its planes would take gigabytes); the thumbnail decodes it at
// an eighth of its size and draws it; the import takes it. An 8000 x 4000
// one stitches within the same limit.
TEST_F(PhotoExport, APhotoAtTheChecksLimitStaysWithinEachRoadsBound) {
  std::string error;
  const std::string path = Path("flat_16384.jpg"), smaller = Path("flat_8000.jpg");
  ASSERT_TRUE(jpeg_whole_testing::WriteFile(path, jpeg_whole_testing::FlatGreyJpeg(16384, 16384, dir_->path().toStdString(), error)))
      << error;
  ASSERT_TRUE(jpeg_whole_testing::WriteFile(smaller, jpeg_whole_testing::FlatGreyJpeg(8000, 4000, dir_->path().toStdString(), error)))
      << error;
  ASSERT_TRUE(error.empty()) << error;

  const std::string stitched = Path("flat_16384_stitched.png");
  const knife::ProcessResult stitch = measured({COR_STITCH, "--no-seam", "--offset", kOffset, path, stitched});
  EXPECT_EQ(stitch.exitCode, 1) << stitch.output;
  EXPECT_NE(stitch.output.find(path + ": the picture of 16384 x 16384 pixels stitched to 16384 x 8192 needs about "),
            std::string::npos)
      << stitch.output;
  EXPECT_NE(stitch.output.find("MB cor_stitch gives one picture"), std::string::npos) << stitch.output;
  EXPECT_LT(stitch.peakKib, 200 * 1024) << "peak " << stitch.peakKib / 1024 << " MiB";
  EXPECT_FALSE(fs::exists(stitched));
  const knife::ProcessResult fits =
      measured({COR_STITCH, "--no-seam", "--size", "2048x1024", "--offset", kOffset, smaller, Path("flat_8000.png")});
  EXPECT_EQ(fits.exitCode, 0) << fits.output;
  EXPECT_LT(fits.peakKib, 2048 * 1024) << "peak " << fits.peakKib / 1024 << " MiB";

  const std::string thumbnail = Path("flat_16384_thumb.png");
  const knife::ProcessResult thumb = measured({COR_FOOTAGE, "thumb", path, thumbnail});
  EXPECT_EQ(thumb.exitCode, 0) << thumb.output;
  EXPECT_LT(thumb.peakKib, 512 * 1024) << "peak " << thumb.peakKib / 1024 << " MiB";
  const cv::Mat drawn = cv::imread(thumbnail);
  ASSERT_FALSE(drawn.empty());
  EXPECT_NEAR(cv::mean(drawn)[1], 128.0, 12.0) << "the flat grey picture";

  const knife::ProcessResult import = measured({COR_FOOTAGE, "import", path});
  EXPECT_EQ(import.exitCode, 0) << import.output;
  EXPECT_LT(import.peakKib, 300 * 1024) << "peak " << import.peakKib / 1024 << " MiB";
}

TEST_F(PhotoExport, ACameraPhotoBecomesATaggedPanorama) {
  Outcome o;
  const auto reports = Export(PhotoRecord("photo.jpg", "pano.jpg", 2048, 1024), o);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], Report(2, 0, "Finished"));
  EXPECT_TRUE(knife::AsidesOf(Path("pano.jpg")).empty());

  const Tags tags = exiv2Tags(Path("pano.jpg"));
  EXPECT_EQ(get(tags, "Exif.Image.Make"), "Corvana");
  EXPECT_EQ(get(tags, "Exif.Image.DateTime"), "2021:03:04 05:06:07");
  // The resolution every JPEG holds (72 dpi: the source gave no unit).
  EXPECT_EQ(get(tags, "Exif.Image.XResolution"), "72/1");
  EXPECT_EQ(get(tags, "Xmp.GPano.UsePanoramaViewer"), "True");
  EXPECT_EQ(get(tags, "Xmp.GPano.ProjectionType"), "equirectangular");
  EXPECT_EQ(get(tags, "Xmp.GPano.FullPanoWidthPixels"), "2048");
  EXPECT_EQ(get(tags, "Xmp.GPano.FullPanoHeightPixels"), "1024");
  EXPECT_EQ(get(tags, "Xmp.GPano.CroppedAreaLeftPixels"), "0");
  EXPECT_EQ(get(tags, "Xmp.GPano.CroppedAreaTopPixels"), "0");
  EXPECT_EQ(get(tags, "Xmp.GPano.StitchingSoftware"), "Corvana Atelier 2020 3.5.1");
  const Tags tool = exifToolTags(Path("pano.jpg"));
  EXPECT_EQ(get(tool, "IFD0:Make"), "Corvana");
  EXPECT_EQ(get(tool, "IFD0:ModifyDate"), "2021:03:04 05:06:07");
  EXPECT_EQ(get(tool, "XMP-GPano:FullPanoWidthPixels"), "2048");
  EXPECT_EQ(get(tool, "File:ImageWidth"), "2048");
  EXPECT_EQ(get(tool, "File:ImageHeight"), "1024");
  const std::string comment = get(tool, "ExifIFD:UserComment");
  EXPECT_TRUE(comment == "<absent>" || comment.empty()) << comment;

  // The picture against cor_stitch's CPU panorama of the same frame: rows
  // within 60 degrees of the horizon, without 15 degrees either side of the
  // seams (longitudes 90 and 270).
  bool ok = false;
  run({COR_STITCH, "--no-seam", "--size", "2048x1024", "--offset", kOffset, Path("frames/frame_0000.png"),
       Path("reference.png")},
      ok);
  ASSERT_TRUE(ok);
  const cv::Mat got = cv::imread(Path("pano.jpg"));
  const cv::Mat reference = cv::imread(Path("reference.png"));
  ASSERT_EQ(got.size(), cv::Size(2048, 1024));
  ASSERT_EQ(reference.size(), got.size());
  cv::Mat mask = cv::Mat::zeros(1024, 2048, CV_8U);
  mask(cv::Rect(0, 171, 2048, 682)).setTo(255);
  for (int seam : {512, 1536}) mask(cv::Rect(seam - 85, 0, 170, 1024)).setTo(0);
  cv::Mat diff;
  cv::absdiff(got, reference, diff);
  diff.convertTo(diff, CV_32F);
  diff = diff.mul(diff);
  const cv::Scalar mse = cv::mean(diff, mask);
  const double psnr = 10.0 * std::log10(255.0 * 255.0 / ((mse[0] + mse[1] + mse[2]) / 3.0));
  EXPECT_GT(psnr, 24.0) << "PSNR against cor_stitch";
  RecordProperty("psnr", std::to_string(psnr));
}

TEST_F(PhotoExport, AFlatPhotoGetsNoPanoramaTags) {
  Outcome o;
  const auto reports = Export(PhotoRecord("c.jpg", "flat.jpg", 640, 360), o);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], Report(2, 0, "Finished"));
  const Tags tags = exiv2Tags(Path("flat.jpg"));
  for (const auto& [key, value] : tags) EXPECT_EQ(key.rfind("Xmp.GPano.", 0), std::string::npos) << key;
  const cv::Mat got = cv::imread(Path("flat.jpg"));
  const cv::Mat source = cv::imread(Path("c.jpg"));
  ASSERT_EQ(got.size(), source.size());
  EXPECT_GT(cv::PSNR(got, source), 28.0);
  // An unreadable photo: the export's failure report naming it and why,
  // nothing written.
  Outcome f;
  EXPECT_EQ(Export(PhotoRecord("broken.jpg", "never.jpg", 640, 360), f),
            std::vector<Report>{Report(
                0, -1, "Failed to export image: " + QPath("broken.jpg") + " holds no picture its decoder reads")});
  EXPECT_FALSE(QFileInfo::exists(QPath("never.jpg")));
}

// A destination format the metadata writer cannot tag (BMP): a panorama
// whose panorama tags are missing ends with an error naming the file, which
// stays; a flat photo without its copied Exif counts as done.
TEST_F(PhotoExport, UntaggedOutputs) {
  struct Case {
    const char* what;
    std::string source, dest;
    int w, h;
    int state;
    bool namesTheFile;
  };
  const std::vector<Case> cases = {
      {"panorama", "photo.jpg", "pano.bmp", 1024, 512, 0, true},
      {"flat photo", "c.jpg", "flat.bmp", 640, 360, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o;
    const auto reports = Export(PhotoRecord(c.source, c.dest, c.w, c.h), o);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(std::get<0>(reports[0]), c.state) << std::get<2>(reports[0]).toStdString();
    if (c.namesTheFile) {
      EXPECT_EQ(std::get<1>(reports[0]), -1);
      EXPECT_EQ(std::get<2>(reports[0]), "Failed to write the panorama tags of " + QPath(c.dest));
    }
    const cv::Mat written = cv::imread(Path(c.dest));
    EXPECT_EQ(written.size(), cv::Size(c.w, c.h)) << "the picture stays";
  }
}

TEST_F(PhotoExport, AnIntervalSeries) {
  struct Case {
    const char* what;
    std::vector<std::string> photos;
    std::vector<std::string> written;
    Report report;
    std::vector<double> progress;
  };
  const std::vector<Case> cases = {
      {"three photos", {"a.b.jpg", "c.jpg", "d.jpg"}, {"a.b.jpg", "c.jpg", "d.jpg"}, Report(2, 0, "Finished"),
       {1.0 / 3, 2.0 / 3, 1.0}},
      {"an unreadable member", {"c.jpg", "broken.jpg", "d.jpg"}, {"c.jpg", "d.jpg"},
       Report(0, -1, QString::fromStdString("Failed to export 1 of 3 photos: " + Path("broken.jpg") +
                                            " holds no picture its decoder reads")),
       {1.0 / 3, 1.0}},
      {"a member cut short", {"d.jpg", "c_cut.jpg", "a.b.jpg"}, {"a.b.jpg", "d.jpg"},
       Report(0, -1, QString::fromStdString("Failed to export 1 of 3 photos: " + Path("c_cut.jpg") +
                                            " does not decode whole: Corrupt JPEG data: premature end of data segment")),
       {1.0 / 3, 1.0}},
  };
  {
    // The flat photo as a card's copy that stopped at half of it.
    QFile whole(QPath("c.jpg")), cut(QPath("c_cut.jpg"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && cut.open(QIODevice::WriteOnly));
    const QByteArray bytes = whole.readAll();
    ASSERT_EQ(cut.write(bytes.left(bytes.size() / 2)), bytes.size() / 2);
  }
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = "series" + std::to_string(k++);
    Outcome o;
    const std::vector<Report> reports = Export(SeriesRecord(c.photos, out), o);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], c.report) << std::get<2>(reports[0]).toStdString() << "\n" << std::get<2>(c.report).toStdString();
    const auto progress = o.progress;
    ASSERT_EQ(progress.size(), c.progress.size());
    for (size_t i = 0; i < progress.size(); ++i) EXPECT_DOUBLE_EQ(progress[i], c.progress[i]) << i;
    QStringList expected;
    for (const auto& w : c.written) expected << QString::fromStdString(w);
    expected.sort();
    EXPECT_EQ(QDir(QPath(out)).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
  }

  // Cancel after the first photo: one report, the first photo only, nothing
  // half written.
  auto param = SeriesRecord({"a.b.jpg", "c.jpg", "d.jpg"}, "cancelled");
  RunnableExporter job(std::make_shared<ProjectSource>(), param, registry_);
  Outcome o;
  o.watch(job);
  QObject::connect(&job, &RunnableExporter::progressChanged, &job, [&job] { job.cancel(); }, Qt::DirectConnection);
  ASSERT_TRUE(runJob(job));
  ASSERT_EQ(o.reports.size(), 1u);
  EXPECT_EQ(o.reports[0], Report(1, -1, "Cancel"));
  EXPECT_EQ(QDir(QPath("cancelled")).entryList(QDir::Files | QDir::Hidden), QStringList{"a.b.jpg"});
}

TEST_F(PhotoExport, VideoFramesAreNumberedAcrossJobs) {
  std::vector<int> firsts;
  for (const char* out : {"frames_a", "frames_b"}) {
    const auto param = FramesRecord(QPath("shot.corv"), QPath(out), 0.0f, 1.0f, 960, 480);
    Outcome o;
    EXPECT_EQ(Export(param, o), std::vector<Report>{Report(2, 0, "Finished")});
    const QStringList files = QDir(QPath(out)).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(files.size(), 30) << files.join(' ').toStdString();
    std::vector<int> numbers;
    for (const QString& f : files) {
      ASSERT_TRUE(f.startsWith("shot_") && f.endsWith(".jpg")) << f.toStdString();
      numbers.push_back(f.mid(5, f.size() - 9).toInt());
    }
    std::sort(numbers.begin(), numbers.end());
    for (size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
    firsts.push_back(numbers.front());
    const auto progress = o.progress;
    ASSERT_EQ(progress.size(), 30u);
    EXPECT_DOUBLE_EQ(progress.front(), 0.0);
    EXPECT_DOUBLE_EQ(progress.back(), 29.0 / 30.0);
    // A frame is a picture of the scene, not the clear colour.
    cv::Scalar mean, deviation;
    cv::meanStdDev(cv::imread(Path(out + std::string("/shot_") + std::to_string(numbers[15]) + ".jpg")), mean,
                   deviation);
    EXPECT_GT(deviation[0] + deviation[1] + deviation[2], 20.0);
  }
  ASSERT_EQ(firsts.size(), 2u);
  EXPECT_EQ(firsts[0], 1);
  EXPECT_EQ(firsts[1], 31) << "the second job goes on from the first one's last number";
}

// A static time-lapse of footage type 8 with its group, registered under its
// path and set on its metadata (the two lookups of the export roads).
std::shared_ptr<SourceGroup> TimelapseGroup(SourceGroupManager& registry, const QString& path, int footage) {
  auto group = std::make_shared<SourceGroup>();
  group->addPath(path);
  group->setFootageType(footage);
  registry.addSourceGroup(path, group);
  MetadataCache::instance().getMetadata(path, true)->SetSourceGroup(group);
  return group;
}


// The frame files of an image-sequence job in the order of their numbers.
std::vector<cv::Mat> FramesOf(const QString& folder) {
  QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
    const auto number = [](const QString& f) { return f.mid(f.lastIndexOf('_') + 1).chopped(4).toInt(); };
    return number(a) < number(b);
  });
  std::vector<cv::Mat> frames;
  for (const QString& f : files) frames.push_back(cv::imread((folder + "/" + f).toStdString()));
  return frames;
}

// The Quill's static time-lapse exported as pictures: one picture per frame
// it recorded, none of its trailer's thumbnail, and frame k at k / 30 s (a
// range from 10/30 s to 14/30 s gives frames 10 to 15, the one beyond the end
// included, as the whole export's); the small one whose frames have no JFIF
// header too, read whole.
TEST_F(PhotoExport, AStaticTimeLapseExportsTheFramesItRecorded) {
  for (const std::string& name : {TimelapseName("Corvana Quill"), std::string(kCameraFramesTimelapse)}) {
    SCOPED_TRACE(name);
    const QString source = QPath(name);
    const QString out = QPath(name.substr(0, name.size() - 5));
    TimelapseGroup(*registry_, source, FootageType::kVideoStaticTimelapse);
    const float duration = static_cast<float>(kTimelapseFrames) / 30.0f;
    Outcome whole;
    EXPECT_EQ(Export(FramesRecord(source, out + "_all", 0.0f, duration), whole),
              std::vector<Report>{Report(2, 0, "Finished")});
    const std::vector<cv::Mat> all = FramesOf(out + "_all");
    ASSERT_EQ(all.size(), static_cast<size_t>(kTimelapseFrames)) << "the thumbnail is no frame";
    ASSERT_EQ(whole.progress.size(), all.size());
    EXPECT_DOUBLE_EQ(whole.progress.back(), (kTimelapseFrames - 1.0) / kTimelapseFrames);
    // Neighbouring frames differ (the pattern moves), so a frame is found by
    // its picture.
    EXPECT_LT(cv::PSNR(all[10], all[11]), 35.0);
    Outcome part;
    EXPECT_EQ(Export(FramesRecord(source, out + "_part", 10.0f / 30.0f, 14.0f / 30.0f), part),
              std::vector<Report>{Report(2, 0, "Finished")});
    const std::vector<cv::Mat> some = FramesOf(out + "_part");
    ASSERT_EQ(some.size(), 6u);
    for (size_t i = 0; i < some.size(); ++i) {
      ASSERT_EQ(some[i].size(), all[10 + i].size());
      EXPECT_GE(cv::PSNR(some[i], all[10 + i]), 50.0) << "frame " << 10 + i;
    }
  }
}

// Only the Quill's static time-lapse tells its reader where its media ends
// (on the image-sequence road and on the project's video road alike), and
// that reader hands out exactly the frames it recorded at 1/30 s steps.
TEST_F(PhotoExport, OnlyTheQuillsStaticTimeLapseBoundsItsReader) {
  struct Case {
    const char* what;
    const char* camera;
    int footage;
    bool context;
  };
  const std::vector<Case> cases = {
      {"the Quill's static time-lapse", "Corvana Quill", FootageType::kVideoStaticTimelapse, true},
      {"the Quill's file as a plain video", "Corvana Quill", FootageType::kVideoNormal, false},
      {"another camera's static time-lapse", "Corvana Heron2", FootageType::kVideoStaticTimelapse, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MetadataCache::instance().clear();
    const QString path = QPath(TimelapseName(c.camera));
    const auto metadata = MetadataCache::instance().getMetadata(path, true);
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(util::Helpers::exportSourceContext(metadata, nullptr), nullptr) << "no group, no context";
    const auto group = TimelapseGroup(*registry_, path, c.footage);
    const auto context = util::Helpers::exportSourceContext(metadata, group);
    auto source = std::make_shared<ProjectSource>();
    ASSERT_TRUE(source->addVideoClip({path.toStdString()}, nullptr, 0, 0, -1));
    const auto clips = source->buildExporterClips();
    ASSERT_EQ(clips.size(), 1u);
    const auto clipContext = clips[0]->sourceContext;
    if (!c.context) {
      EXPECT_EQ(context, nullptr);
      EXPECT_EQ(clipContext, nullptr);
      continue;
    }
    const int64_t media = util::Helpers::getMediaDataSize(metadata);
    ASSERT_GT(media, 0);
    EXPECT_LT(media, QFileInfo(path).size());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->mediaDataSize, media);
    ASSERT_NE(clipContext, nullptr);
    EXPECT_EQ(clipContext->mediaDataSize, media);
    cor::SingleVideoReader reader(path.toStdString(), context, false);
    cor::VideoReaderOptions options;
    options.softwareDecoder = true;
    ASSERT_EQ(reader.Init(&options), nullptr);
    std::vector<int64_t> times;
    for (;;) {
      std::shared_ptr<cor::MediaUnit> unit;
      ASSERT_EQ(reader.ReadNextUnit(unit), nullptr);
      if (!unit) break;
      ASSERT_EQ(unit->type, cor::kMediaUnitVideo);
      ASSERT_EQ(unit->samples.size(), 1u);
      const AVFrame* frame = unit->samples[0]->GetFrame().get();
      ASSERT_NE(frame, nullptr);
      EXPECT_EQ(frame->width, 320) << "unit " << times.size();
      times.push_back(unit->timeMs);
    }
    ASSERT_EQ(times.size(), static_cast<size_t>(kTimelapseFrames));
    for (size_t k = 0; k < times.size(); ++k) EXPECT_EQ(times[k], std::llround(k * 1000.0 / 30.0)) << k;
  }
}

}  // namespace
}  // namespace atelier
