// The raw road of the export thread on DNGs of our own writers: a two-lens
// synthcam frame mosaiced here (RGGB, black 64, white 4095, the lens 0 above
// lens 1, the offset in the user comment and the camera trailer) stitched in
// the raw domain and written as DNG (read back by raw-identify, exiv2 and our
// reader), HDR and night DNG groups as every exposure or one merged DNG,
// a wide-angle DNG developed and dewarped, and the failures of the road.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTimer>
#include <TemplateBlender/TemplateBlender.h>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <opencv2/features2d.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <tuple>
#include <vector>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "dialog_test_support.h"
#include "models/footage_type.h"
#include "models/workspace_settings.h"
#include "widgets/export_task_model.h"
#include "widgets/export_tasks_list.h"
#include "widgets/image_export_dialog.h"
#include "llog_testing/log_capture.h"
#include "utilities/footage_check.h"
#include <Base/CorvanaCamera.h>

#include "isp/white_balance.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/persistent_export_param.h"
#include "models/runnable_exporter.h"
#include "export_job_outcome.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/wide_angle_raw_exporter.h"
#include "utilities/image_metadata.h"
#include "utilities/offset_helper.h"
#include "utilities/path_resolver.h"
#include "project/rendering/project_source.h"
#include "rir/dng.h"
#include "sample_writer.h"
#include "wide_angle_trailer.h"
#include "synthcam/synth_camera.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using testing::Report;

// The synthetic camera: two lenses of type 16 side by side, 960 x 480.
constexpr char kOffset[] =
    "2_240.000_240.000_240.000_0.000_0.000_0.000_240.000_720.000_240.000_0.000_0.000_180.000_960_480_528";
// The same lenses as the camera's raw holds them, lens 0 above lens 1: the
// offset of its DNGs, which the raw stitching turns side by side again.
constexpr char kRawOffset[] =
    "2_240.000_240.000_240.000_0.000_0.000_0.000_240.000_240.000_720.000_0.000_0.000_180.000_480_960_528";
// The wide-angle trailer's lens record with its roll at 90 degrees.
constexpr char kRoll90LensRecord[] = "1_160.000_120.000_118.000_0.000_0.000_90.000_320_240_34";
constexpr int kBlack = 64;
constexpr int kWhite = 4095;

std::string Word(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

using testing::Outcome;
using testing::runJob;

std::string Tool(const std::vector<std::string>& argv) {
  bool ok = false;
  const std::string out = testing::runTool(argv, ok);
  EXPECT_TRUE(ok) << argv[0] << ": " << out;
  return out;
}

// RGGB mosaic of a BGR picture: 3000 raw units above black at full level.
cv::Mat Mosaic(const cv::Mat& bgr, double gain = 1.0) {
  cv::Mat raw(bgr.rows, bgr.cols, CV_16UC1);
  for (int y = 0; y < bgr.rows; ++y)
    for (int x = 0; x < bgr.cols; ++x) {
      const int channel = (y % 2 == 0 && x % 2 == 0) ? 2 : (y % 2 == 1 && x % 2 == 1) ? 0 : 1;
      const double v = kBlack + bgr.at<cv::Vec3b>(y, x)[channel] / 255.0 * 3000.0 * gain;
      raw.at<uint16_t>(y, x) = static_cast<uint16_t>(std::min<double>(kWhite, v));
    }
  return raw;
}

// The left lens above the right one.
cv::Mat Stacked(const cv::Mat& sideBySide) {
  cv::Mat stacked;
  cv::vconcat(sideBySide.colRange(0, sideBySide.cols / 2), sideBySide.colRange(sideBySide.cols / 2, sideBySide.cols),
              stacked);
  return stacked;
}

synthcam::Options Camera() {
  synthcam::Options o;
  o.offset = kOffset;
  o.sceneWidth = 2048;
  o.fps = 30;
  return o;
}

cv::Mat Frame(const synthcam::Options& options, int f) {
  std::string error;
  auto cam = synthcam::SynthCamera::Create(options, error);
  if (!cam) {
    ADD_FAILURE() << error;
    return cv::Mat();
  }
  return cam->RenderFrame(f);
}

// A camera DNG: the mosaic through our script, then the camera trailer.
bool WriteDng(const std::string& path, const cv::Mat& mosaic, const corv_sample::SampleOptions& trailer,
              const std::string& offset = kRawOffset, const std::string& orientation = "1",
              const std::string& compression = "1") {
  const std::string rawFile = path + ".mosaic";
  {
    std::ofstream out(rawFile, std::ios::binary);
    for (int y = 0; y < mosaic.rows; ++y)
      out.write(reinterpret_cast<const char*>(mosaic.ptr<uint16_t>(y)), mosaic.cols * 2);
  }
  bool ok = false;
  const std::string made = testing::runTool({"/usr/bin/python3", MAKE_MOSAIC_DNG, path, rawFile,
                                             std::to_string(mosaic.cols), std::to_string(mosaic.rows),
                                             "offset=" + offset, "orientation=" + orientation,
                                             "compression=" + compression},
                                            ok);
  std::remove(rawFile.c_str());
  if (!ok) {
    ADD_FAILURE() << made;
    return false;
  }
  std::string error;
  if (corv_sample::AppendTrailer(path, trailer, false, error) != 0) {
    ADD_FAILURE() << error;
    return false;
  }
  return true;
}

corv_sample::SampleOptions TwoLens(uint32_t subMedia = 0, const std::string& identity = {}) {
  corv_sample::SampleOptions o;
  o.camera = "Corvana Heron2";
  o.offset = kRawOffset;
  o.lens_size = 480;
  o.write_gyro = false;
  if (subMedia) {
    o.extra_metadata["sub_media_type"] = Word(subMedia);
    o.extra_metadata["file_group_info_identify"] = identity;
  }
  return o;
}

// The trailer of the wide-angle module's single-lens raws.
corv_sample::SampleOptions WideAngle() { return testing::WideAngleTrailer(); }

class RawExport : public ::testing::Test {
 protected:
  // The camera DNGs, made once per build folder and shared by the test
  // processes (each written aside and renamed into place).
  static void SetUpTestSuite() {
    const cv::Mat scene = Frame(Camera(), 0);
    if (scene.empty()) return;
    source_ = Mosaic(scene);
    auto make = [](const std::string& name, const std::function<bool(const std::string&)>& write) {
      EXPECT_FALSE(testing::makeFixtureOnce(RAW_EXPORT_FIXTURES, name, write).empty()) << name;
    };
    make("IMG_pano.dng", [](const std::string& p) { return WriteDng(p, Stacked(source_), TwoLens()); });
    // The same camera DNG stored as lossless JPEG, as cameras store theirs.
    make("IMG_pano_lossless.dng",
         [](const std::string& p) { return WriteDng(p, Stacked(source_), TwoLens(), kRawOffset, "1", "7"); });
    // The same camera DNG tagged "Rotate 90 CW".
    make("IMG_turned.dng",
         [](const std::string& p) { return WriteDng(p, Stacked(source_), TwoLens(), kRawOffset, "6"); });
    const double gains[3] = {0.25, 1.0, 4.0};
    for (int i = 0; i < 3; ++i)
      make("IMG_hdr_" + std::to_string(i) + ".dng", [&](const std::string& p) {
        return WriteDng(p, Stacked(Mosaic(scene, gains[i])), TwoLens(4, "/DCIM/IMG_20240606_121212_00_HDR.dng"));
      });
    // The same brackets tagged "Rotate 90 CW".
    for (int i = 0; i < 3; ++i)
      make("IMG_hdr_turned_" + std::to_string(i) + ".dng", [&](const std::string& p) {
        return WriteDng(p, Stacked(Mosaic(scene, gains[i])), TwoLens(4, "/DCIM/IMG_20240606_121212_00_HDR.dng"),
                        kRawOffset, "6");
      });
    // A night burst, and the same burst tagged "Rotate 90 CW".
    for (const char* turn : {"", "turned_"})
      for (int i = 0; i < 9; ++i)
        make("IMG_night_" + std::string(turn) + std::to_string(i) + ".dng", [&](const std::string& p) {
          synthcam::Options o = Camera();
          o.noise = 8.0;
          o.seed = 40 + i;
          o.gains = {cv::Vec3d(0.5, 0.5, 0.5)};
          return WriteDng(p, Stacked(Mosaic(Frame(o, 0))), TwoLens(10, "/DCIM/IMG_20240606_141414_00_300.dng"),
                          kRawOffset, *turn ? "6" : "1");
        });
    // A single-lens raw of a wide-angle module.
    cv::Mat widePicture;
    cv::resize(scene(cv::Rect(0, 0, 480, 480)), widePicture, cv::Size(320, 240));
    make("IMG_wide.dng", [&](const std::string& p) {
      return WriteDng(p, Mosaic(widePicture), WideAngle(), WideAngle().offset);
    });
    // The same raw in every other TIFF orientation.
    for (int orientation = 2; orientation <= 8; ++orientation)
      make("IMG_wide_orientation" + std::to_string(orientation) + ".dng", [&](const std::string& p) {
        return WriteDng(p, Mosaic(widePicture), WideAngle(), WideAngle().offset, std::to_string(orientation));
      });
    // The same raw from a camera held in each other posture.
    for (int posture = 1; posture <= 3; ++posture)
      make("IMG_wide_posture" + std::to_string(posture) + ".dng", [&](const std::string& p) {
        corv_sample::SampleOptions wide = WideAngle();
        wide.extra_metadata["cam_posture"] = Word(static_cast<uint32_t>(posture));
        return WriteDng(p, Mosaic(widePicture), wide, wide.offset);
      });
    // The camera DNG in every other TIFF orientation.
    for (int orientation = 2; orientation <= 8; ++orientation)
      make("IMG_orientation" + std::to_string(orientation) + ".dng", [&](const std::string& p) {
        return WriteDng(p, Stacked(source_), TwoLens(), kRawOffset, std::to_string(orientation));
      });
    // The two-lens camera whose raw blend takes a narrower band with an
    // accessory on.
    make("IMG_heronr.dng", [](const std::string& p) {
      corv_sample::SampleOptions heronR = TwoLens();
      heronR.camera = "Corvana HeronR";
      return WriteDng(p, Stacked(source_), heronR);
    });
    // Three exposures of the wide-angle module as one HDR group, with the
    // camera's GPS position in their trailers.
    for (int i = 0; i < 3; ++i)
      make("IMG_wide_hdr_" + std::to_string(i) + ".dng", [&](const std::string& p) {
        corv_sample::SampleOptions wide = WideAngle();
        wide.extra_metadata["sub_media_type"] = Word(4);
        wide.extra_metadata["file_group_info_identify"] = "/DCIM/IMG_20240606_161616_00_HDR.dng";
        const double gps[3] = {47.5, 8.25, 420.0};
        wide.extra_metadata["gps"] = std::string(reinterpret_cast<const char*>(gps), sizeof gps);
        return WriteDng(p, Mosaic(widePicture, gains[i]), wide, wide.offset);
      });
    // The same group tagged "Rotate 180" and "Rotate 90 CW", and taken by a
    // camera held upside down.
    for (const char* variant : {"o3_", "o6_", "posture2_"})
      for (int i = 0; i < 3; ++i)
        make("IMG_wide_hdr_" + std::string(variant) + std::to_string(i) + ".dng", [&](const std::string& p) {
          corv_sample::SampleOptions wide = WideAngle();
          wide.extra_metadata["sub_media_type"] = Word(4);
          wide.extra_metadata["file_group_info_identify"] = "/DCIM/IMG_20240606_161616_00_HDR.dng";
          const std::string tag = std::string(variant) == "o3_" ? "3" : std::string(variant) == "o6_" ? "6" : "1";
          if (tag == "1") wide.extra_metadata["cam_posture"] = Word(2);
          return WriteDng(p, Mosaic(widePicture, gains[i]), wide, wide.offset, tag);
        });
    // A night burst of the wide-angle module, the same burst tagged "Rotate
    // 180" and "Rotate 90 CW", and one taken by a camera held upside down.
    for (const char* variant : {"", "o3_", "o6_", "posture2_"})
      for (int i = 0; i < 9; ++i)
        make("IMG_wide_night_" + std::string(variant) + std::to_string(i) + ".dng", [&](const std::string& p) {
          corv_sample::SampleOptions wide = WideAngle();
          wide.extra_metadata["sub_media_type"] = Word(10);
          wide.extra_metadata["file_group_info_identify"] = "/DCIM/IMG_20240606_181818_00_300.dng";
          if (std::string(variant) == "posture2_") wide.extra_metadata["cam_posture"] = Word(2);
          const std::string tag = std::string(variant) == "o3_" ? "3" : std::string(variant) == "o6_" ? "6" : "1";
          return WriteDng(p, Mosaic(widePicture, 0.5), wide, wide.offset, tag);
        });
    // The HDR group of a wide-angle module whose lens record has its roll at
    // 90 degrees, untagged and tagged "Rotate 90 CW".
    for (const char* variant : {"", "o6_"})
      for (int i = 0; i < 3; ++i)
        make("IMG_wide_roll90_hdr_" + std::string(variant) + std::to_string(i) + ".dng", [&](const std::string& p) {
          corv_sample::SampleOptions wide = WideAngle();
          wide.offset = kRoll90LensRecord;
          wide.extra_metadata["sub_media_type"] = Word(4);
          wide.extra_metadata["file_group_info_identify"] = "/DCIM/IMG_20240606_191919_00_HDR.dng";
          return WriteDng(p, Mosaic(widePicture, gains[i]), wide, wide.offset, *variant ? "6" : "1");
        });
    // No offset at all.
    make("IMG_bare.dng", [](const std::string& p) {
      corv_sample::SampleOptions bare = TwoLens();
      bare.offset.clear();
      bare.write_offset = false;
      return WriteDng(p, Stacked(source_), bare, "");
    });
  }
  static void TearDownTestSuite() { MetadataCache::instance().clear(); }
  void SetUp() override {
    ASSERT_FALSE(source_.empty());
    ASSERT_TRUE(dir_.isValid());
  }
  void TearDown() override { MetadataCache::instance().clear(); }

  static std::string File(const std::string& name) { return std::string(RAW_EXPORT_FIXTURES) + "/" + name; }
  static QString QSrc(const std::string& name) { return QString::fromStdString(File(name)); }
  QString Path(const QString& name) const { return dir_.filePath(name); }

  std::shared_ptr<PersistentExportParam> DngRecord(const QString& source, const QString& dest) {
    auto p = std::make_shared<PersistentExportParam>();
    p->filePath = source;
    p->exportKind = PersistentExportParam::DngImage;
    p->destFile = dest;
    p->outputDir = QFileInfo(dest).absolutePath();
    p->setResolution(1024, 512);
    QDir().mkpath(p->outputDir);
    return p;
  }
  std::shared_ptr<PersistentExportParam> GroupRecord(const QStringList& paths, int footage, int kind,
                                                     const QString& out, const QString& name) {
    return testing::groupRecord(registry_, paths, footage, QFileInfo(paths.first()).absolutePath() + "/" + name, kind,
                                Path(out), Path(out) + "/merged.dng", 1024, 512);
  }
  std::vector<Report> Export(const std::shared_ptr<PersistentExportParam>& param, Outcome& o) {
    return testing::exportRecord(registry_, param, o);
  }
  static QStringList Series(const std::string& base, int n) {
    QStringList list;
    for (int i = 0; i < n; ++i) list << QSrc(base + std::to_string(i) + ".dng");
    return list;
  }

  static inline cv::Mat source_;  // the side-by-side mosaic of the two-lens DNG
  QTemporaryDir dir_;
  std::shared_ptr<SourceGroupManager> registry_ = std::make_shared<SourceGroupManager>();
};

QStringList Files(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

// The raw blend of the source DNG as the export must make it: black off,
// the raw blender of the file's offset, black back.
// With an accessory code, the offset corrected for it; with a blend width
// (degrees), the blender's band set to it.
cv::Mat ExpectedPanorama(const std::string& path, int accessory = 0, float blendWidth = 0.0f) {
  rir::Dng dng;
  EXPECT_EQ(dng.Read(path), 0);
  const rir::DngImageParams params = dng.GetImageParams();
  const auto metadata = MetadataCache::instance().getMetadata(QString::fromStdString(path), true);
  const std::string model = metadata->GetAssetCamera() ? metadata->GetAssetCamera()->GetName() : "";
  cor::TemplateBlender blender(13, 0);
  const std::string offset =
      OffsetHelper::protectionCaseOffset(metadata->GetStoredOffset(), accessory, metadata->GetAsset());
  if (blendWidth > 0.0f) blender.setBlendWidth(blendWidth);
  EXPECT_TRUE(blender.init(RunnableExporter::convertOffsetForRawStitching(model, offset)));
  blender.setRawType(params.bayerPattern);
  blender.setDemosaicParam(static_cast<uint16_t>(params.whiteLevel));
  cv::Mat raw = dng.GetRawImage();
  rir::isp::RawSubtractBlack(raw, raw, params);
  cv::Mat out = cv::Mat::zeros(raw.cols, raw.rows, CV_16UC1);
  EXPECT_EQ(blender.blendImage(raw, out), 0);
  rir::isp::RawAddBackBlack(out, out, params);
  return out;
}

// Where the two stitchers agree on an equirectangular panorama: between the
// polar caps, and not within 1/16 of the width of the seams (a quarter and
// three quarters of the width, where the lenses meet).
cv::Mat AwayFromSeams(const cv::Size& size) {
  cv::Mat mask(size, CV_8U, cv::Scalar(0));
  mask.rowRange(size.height / 8, size.height * 7 / 8).setTo(255);
  for (int seam : {size.width / 4, size.width * 3 / 4})
    mask.colRange(seam - size.width / 16, seam + size.width / 16).setTo(0);
  return mask;
}

// PSNR (dB) of `a` against `b` after the gain and offset on grey that fit a
// to b best in the mask (the two developments differ in tone curve).
double TonePsnr(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask) {
  double n = 0, sa = 0, sb = 0, saa = 0, sab = 0;
  for (int y = 0; y < a.rows; ++y)
    for (int x = 0; x < a.cols; ++x) {
      if (!mask.at<uint8_t>(y, x)) continue;
      const double va = a.at<uint8_t>(y, x), vb = b.at<uint8_t>(y, x);
      n += 1;
      sa += va;
      sb += vb;
      saa += va * va;
      sab += va * vb;
    }
  const double gain = (n * sab - sa * sb) / std::max(1e-9, n * saa - sa * sa);
  const double offset = (sb - gain * sa) / n;
  double err = 0;
  for (int y = 0; y < a.rows; ++y)
    for (int x = 0; x < a.cols; ++x) {
      if (!mask.at<uint8_t>(y, x)) continue;
      const double d = gain * a.at<uint8_t>(y, x) + offset - b.at<uint8_t>(y, x);
      err += d * d;
    }
  return 10.0 * std::log10(255.0 * 255.0 / std::max(1e-9, err / n));
}

TEST_F(RawExport, TheFixtureIsATwoLensPanorama) {
  const auto metadata = MetadataCache::instance().getMetadata(QSrc("IMG_pano.dng"), true);
  ASSERT_NE(metadata, nullptr);
  EXPECT_FALSE(metadata->IsWideAngle());
  ASSERT_NE(metadata->GetMediaType(), nullptr);
  EXPECT_EQ(metadata->GetMediaType()->GetCode(), 1);
  ASSERT_NE(metadata->GetAssetCamera(), nullptr);
  EXPECT_EQ(metadata->GetAssetCamera()->GetName(), "Corvana Heron2");
  EXPECT_FALSE(metadata->GetStoredOffset().empty());
}

// Kind 4: the DNG written holds the raw panorama of the source's mosaic in
// the transposed shape, with the source's pattern and levels and its Exif;
// its development is the stitched picture away from the seam.
TEST_F(RawExport, ADngIsStitchedInTheRawDomain) {
  const QString dest = Path("out/pano.dng");
  Outcome o;
  EXPECT_EQ(Export(DngRecord(QSrc("IMG_pano.dng"), dest), o), std::vector<Report>{Report(2, 0, "Finished")});
  EXPECT_EQ(o.progress, std::vector<double>{0.5});
  EXPECT_EQ(Files(Path("out")), (QStringList{"pano.dng", "pano.jpg"}));
  EXPECT_EQ(QImageReader(Path("out/pano.jpg")).size(), QSize(1024, 512));

  const std::string identify = Tool({"raw-identify", "-v", dest.toStdString()});
  EXPECT_NE(identify.find("Filter pattern: RGGB"), std::string::npos) << identify;
  EXPECT_NE(identify.find("Full size:    960 x 480"), std::string::npos) << identify;
  const testing::MetadataTags tags = testing::exiv2Tags(dest.toStdString());
  EXPECT_EQ(tags.count("Exif.Image.WhiteLevel") ? tags.at("Exif.Image.WhiteLevel") : "", "4095");
  EXPECT_EQ(tags.count("Exif.Image.CFAPattern") ? tags.at("Exif.Image.CFAPattern") : "", "0 1 1 2");

  rir::Dng out;
  ASSERT_EQ(out.Read(dest.toStdString()), 0);
  const rir::DngImageParams params = out.GetImageParams();
  EXPECT_EQ(params.bayerPattern, 1);
  for (float black : params.blackLevel) EXPECT_FLOAT_EQ(black, kBlack);
  EXPECT_FLOAT_EQ(params.whiteLevel, kWhite);
  const cv::Mat mosaic = out.GetRawImage();
  ASSERT_EQ(mosaic.size(), cv::Size(960, 480));
  const cv::Mat expected = ExpectedPanorama(File("IMG_pano.dng"));
  EXPECT_EQ(cv::norm(mosaic, expected, cv::NORM_INF), 0.0);
  // A lit panorama, not a black raw.
  EXPECT_GT(cv::mean(mosaic)[0], kBlack + 200);

  // The negative's development by another raw reader is the stitched JPEG
  // beside it, up to tone (a gain and an offset on grey) and away from the
  // seams where the two stitchers blend differently.
  Tool({"dcraw_emu", "-T", "-w", "-q", "0", "-o", "1", dest.toStdString()});
  const cv::Mat developed = cv::imread(dest.toStdString() + ".tiff", cv::IMREAD_GRAYSCALE);
  const cv::Mat stitched = cv::imread(Path("out/pano.jpg").toStdString(), cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(developed.empty());
  ASSERT_FALSE(stitched.empty());
  cv::Mat resized;
  cv::resize(developed, resized, stitched.size(), 0, 0, cv::INTER_AREA);
  // Measured 26.6 dB; the same panorama turned by half a turn gives 24.9.
  EXPECT_GE(TonePsnr(resized, stitched, AwayFromSeams(stitched.size())), 26.0);
  // The source's Exif and the panorama tags, in the negative and the JPEG.
  for (const QString& file : {dest, Path("out/pano.jpg")}) {
    const testing::MetadataTags t = testing::exiv2Tags(file.toStdString());
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"Exif.Photo.ISOSpeedRatings", "400"}, {"Exif.GPSInfo.GPSLatitudeRef", "N"},
             {"Xmp.GPano.ProjectionType", "equirectangular"}})
      EXPECT_EQ(t.count(key) ? t.at(key) : "", value) << key << " in " << file.toStdString();
  }
}

// A grey, smoothed copy of a raw panorama (the Bayer pattern averaged out).
cv::Mat Smoothed(const cv::Mat& raw) {
  cv::Mat small;
  cv::resize(raw, small, cv::Size(raw.cols / 4, raw.rows / 4), 0, 0, cv::INTER_AREA);
  cv::Mat grey;
  small.convertTo(grey, CV_8U, 255.0 / kWhite);
  return grey;
}

double RowPsnr(const cv::Mat& a, const cv::Mat& b) {
  // Between the polar caps, where a tilt moves the picture most.
  const cv::Rect band(0, a.rows / 8, a.cols, a.rows * 3 / 4);
  return cv::PSNR(a(band), b(band));
}

// A camera tilted by 20 degrees about its x axis, its accelerometer reading
// the tilt: with stabilisation the raw panorama is the level one, without
// it the tilted one.
// A camera DNG tagged "Rotate 90 CW" exported as a panorama: the negative
// and the JPEG beside it stand upright (Orientation 1), and the JPEG's Exif
// describes the JPEG, not the source's raw (exiftool).
// A legal name of 255 bytes: the files beside the negative and its JPEG
// while they are written take shortened names, the outputs keep theirs.
TEST_F(RawExport, ADngNamed255BytesLongExports) {
  const QString stem(251, QLatin1Char('d'));
  ASSERT_EQ((stem + ".dng").toUtf8().size(), 255);
  Outcome o;
  EXPECT_EQ(Export(DngRecord(QSrc("IMG_pano.dng"), Path("long/" + stem + ".dng")), o),
            std::vector<Report>{Report(2, 0, "Finished")});
  EXPECT_EQ(Files(Path("long")), (QStringList{stem + ".dng", stem + ".jpg"}));
  rir::Dng out;
  EXPECT_EQ(out.Read(Path("long/" + stem + ".dng").toStdString()), 0);
  EXPECT_EQ(QImageReader(Path("long/" + stem + ".jpg")).size(), QSize(1024, 512));
}

// A camera DNG cut to half its bytes (a copy from a card that stopped): the
// import refuses it with the reader's cause, as `cor_dng info` and LibRaw
// name it (a tag's data past the end of the file); the DNG export (kind 4),
// a merged HDR group holding it (kind 6) and its every exposure (kind 5)
// and the thumbnail each name the file and that cause, and write nothing.
TEST_F(RawExport, ACutDngIsRefusedWithItsCauseOnEveryRoad) {
  const std::string whole = File("IMG_hdr_1.dng"), cut = Path("IMG_hdr_cut.dng").toStdString();
  {
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  const std::string cause = "past the end of the file";
  const QString qcut = QString::fromStdString(cut);
  QString detail;
  EXPECT_EQ(util::footageFileProblem(qcut, &detail), util::FootageProblem::kPictureNotWhole);
  const std::string refusal = util::footageProblemCause(util::FootageProblem::kPictureNotWhole, false, detail).toStdString();
  EXPECT_NE(refusal.find("the picture is cut short or damaged ("), std::string::npos) << refusal;
  EXPECT_NE(refusal.find(cause), std::string::npos) << refusal;
  EXPECT_EQ(util::footageFileProblem(QSrc("IMG_hdr_1.dng")), util::FootageProblem::kNone);

  Outcome single;
  const std::vector<Report> kind4 = Export(DngRecord(qcut, Path("cut4/cut.dng")), single);
  ASSERT_EQ(kind4.size(), 1u);
  EXPECT_EQ(std::get<2>(kind4[0]).toStdString().rfind("failed to export dng image: " + cut + ": ", 0), 0u)
      << std::get<2>(kind4[0]).toStdString();
  EXPECT_NE(std::get<2>(kind4[0]).toStdString().find(cause), std::string::npos);
  EXPECT_TRUE(Files(Path("cut4")).isEmpty());

  QStringList brackets = Series("IMG_hdr_", 3);
  brackets[1] = qcut;
  for (const int kind : {PersistentExportParam::GroupMerged, PersistentExportParam::GroupAllExposures}) {
    SCOPED_TRACE(kind);
    const QString out = QString("cut%1").arg(kind);
    Outcome o;
    const std::vector<Report> reports =
        Export(GroupRecord(brackets, 4, kind, out, "IMG_20240606_121212_00_HDR"), o);
    ASSERT_EQ(reports.size(), 1u);
    const std::string message = std::get<2>(reports[0]).toStdString();
    EXPECT_EQ(std::get<0>(reports[0]), 0) << message;
    EXPECT_NE(message.find(cut + ": "), std::string::npos) << message;
    EXPECT_NE(message.find(cause), std::string::npos) << message;
    if (kind == PersistentExportParam::GroupMerged) {
      EXPECT_TRUE(Files(Path(out)).isEmpty());
    }
  }

  bool ok = false;
  const std::string thumb = testing::runTool(
      {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", COR_FOOTAGE, "thumb", cut, Path("cut_thumb.png").toStdString()}, ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(thumb.find("no thumbnail of " + cut + ": " + cut + ": "), std::string::npos) << thumb;
  EXPECT_NE(thumb.find(cause), std::string::npos) << thumb;
}

TEST_F(RawExport, ATurnedCameraDngExportsUpright) {
  ASSERT_EQ(testing::exifToolTags(File("IMG_turned.dng")).at("IFD0:Orientation"), "Rotate 90 CW");
  const QString dest = Path("out/turned.dng");
  Outcome o;
  EXPECT_EQ(Export(DngRecord(QSrc("IMG_turned.dng"), dest), o), std::vector<Report>{Report(2, 0, "Finished")});
  const auto get = [](const testing::MetadataTags& t, const std::string& key) {
    return t.count(key) ? t.at(key) : std::string("<absent>");
  };
  const testing::MetadataTags negative = testing::exifToolTags(dest.toStdString());
  EXPECT_EQ(get(negative, "IFD0:Orientation"), "Horizontal (normal)");
  EXPECT_EQ(get(negative, "IFD0:DNGBackwardVersion"), "1.1.0.0");
  EXPECT_EQ(get(negative, "ExifTool:Warning"), "<absent>");
  const std::vector<std::string> faults =
      testing::exportedJpegExifFaults(testing::exifToolTags(Path("out/turned.jpg").toStdString()), 1024, 512);
  for (const std::string& fault : faults) ADD_FAILURE() << "turned.jpg: " << fault;
}

// A camera DNG in any orientation is stitched from the frame it stores,
// which its lens offset describes: the JPEG beside the negative is its
// orientation-1 twin's picture, as the negative is its twin's raw.
TEST_F(RawExport, EveryOrientationOfACameraDngExportsItsTwinsPicture) {
  Outcome twin;
  ASSERT_EQ(Export(DngRecord(QSrc("IMG_pano.dng"), Path("o1/pano.dng")), twin),
            std::vector<Report>{Report(2, 0, "Finished")});
  const cv::Mat picture = cv::imread(Path("o1/pano.jpg").toStdString());
  ASSERT_FALSE(picture.empty());
  rir::Dng twinRaw;
  ASSERT_EQ(twinRaw.Read(Path("o1/pano.dng").toStdString()), 0);
  for (const char* written : {"o1/pano.jpg", "o1/pano.dng"}) {
    const std::string validation = testing::exifToolValidation(Path(written).toStdString());
    std::printf("exiftool -validate of the DNG road's %s:\n%s", written, validation.c_str());
    EXPECT_NE(validation.find(": OK"), std::string::npos) << validation;
  }
  for (int orientation = 2; orientation <= 8; ++orientation) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    const QString dest = Path(QString("o%1/pano.dng").arg(orientation));
    Outcome o;
    EXPECT_EQ(Export(DngRecord(QSrc("IMG_orientation" + std::to_string(orientation) + ".dng"), dest), o),
              std::vector<Report>{Report(2, 0, "Finished")});
    rir::Dng raw;
    ASSERT_EQ(raw.Read(dest.toStdString()), 0);
    EXPECT_EQ(cv::norm(raw.GetRawImage(), twinRaw.GetRawImage(), cv::NORM_INF), 0.0);
    const cv::Mat turned = cv::imread(util::PathResolver::replaceSuffix(dest, "jpg").toStdString());
    ASSERT_EQ(turned.size(), picture.size());
    const double psnr = cv::PSNR(turned, picture);
    std::printf("orientation %d: the JPEG is %.1f dB from its orientation-1 twin's\n", orientation, psnr);
    EXPECT_GE(psnr, 40.0);
  }
}

// The merged DNG of an HDR and a night raw group tagged "Rotate 90 CW" and
// the JPEG beside it: the untagged group's raw and picture.
TEST_F(RawExport, TurnedDngGroupsMergeAsTheirUntaggedTwins) {
  struct Case {
    const char* name;
    const char* base;
    int count, footage;
    const char* group;
  } cases[] = {{"hdr", "IMG_hdr_", 3, 4, "IMG_20240606_121212_00_HDR"},
               {"night", "IMG_night_", 9, 10, "IMG_20240606_141414_00_300"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cv::Mat raw[2], picture[2];
    for (int turned = 0; turned < 2; ++turned) {
      const QString out = QString("%1_%2").arg(c.name).arg(turned);
      Outcome o;
      EXPECT_EQ(Export(GroupRecord(Series(std::string(c.base) + (turned ? "turned_" : ""), c.count), c.footage,
                                   PersistentExportParam::GroupMerged, out, c.group),
                       o),
                std::vector<Report>{Report(2, 0, "Finished")});
      rir::Dng merged;
      ASSERT_EQ(merged.Read(Path(out + "/merged.dng").toStdString()), 0);
      raw[turned] = merged.GetRawImage().clone();
      picture[turned] = cv::imread(Path(out + "/merged.jpg").toStdString());
      ASSERT_FALSE(picture[turned].empty());
    }
    EXPECT_EQ(cv::norm(raw[0], raw[1], cv::NORM_INF), 0.0);
    ASSERT_EQ(picture[0].size(), picture[1].size());
    const double psnr = cv::PSNR(picture[1], picture[0]);
    std::printf("%s raw group at Orientation 6: the merged JPEG is %.1f dB from its untagged twin's\n", c.name, psnr);
    EXPECT_GE(psnr, 40.0);
    const std::string validation = testing::exifToolValidation(Path(QString("%1_1/merged.jpg").arg(c.name)).toStdString());
    std::printf("exiftool -validate of the merged raw group's JPEG:\n%s", validation.c_str());
    EXPECT_NE(validation.find(": OK"), std::string::npos) << validation;
  }
}

// A lossless-JPEG camera DNG exports as its uncompressed twin does: the same
// stitched raw in the negative and the same picture beside it.
TEST_F(RawExport, ALosslessCameraDngExportsAsItsUncompressedTwin) {
  ASSERT_EQ(testing::exifToolTags(File("IMG_pano_lossless.dng")).at("IFD0:Compression"), "JPEG");
  for (const char* name : {"plain", "lossless"}) {
    Outcome o;
    const std::string source = std::string("IMG_pano") + (name[0] == 'p' ? "" : "_lossless") + ".dng";
    EXPECT_EQ(Export(DngRecord(QSrc(source), Path(QString("out/") + name + ".dng")), o),
              std::vector<Report>{Report(2, 0, "Finished")})
        << name;
  }
  rir::Dng plain, lossless;
  ASSERT_EQ(plain.Read(Path("out/plain.dng").toStdString()), 0);
  ASSERT_EQ(lossless.Read(Path("out/lossless.dng").toStdString()), 0);
  const cv::Mat a = plain.GetRawImage(), b = lossless.GetRawImage();
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(b, ExpectedPanorama(File("IMG_pano_lossless.dng")), cv::NORM_INF), 0.0);
  const cv::Mat pa = cv::imread(Path("out/plain.jpg").toStdString()), pb = cv::imread(Path("out/lossless.jpg").toStdString());
  ASSERT_FALSE(pa.empty());
  ASSERT_EQ(pa.size(), pb.size());
  EXPECT_EQ(cv::norm(pa, pb, cv::NORM_INF), 0.0);
}

TEST_F(RawExport, StabilisationLevelsTheRawHorizon) {
  synthcam::Options tilted = Camera();
  tilted.rotateAxis = cv::Vec3d(1.0, 0.0, 0.0);
  tilted.rotateDegPerSecond = 20.0 * tilted.fps;  // 20 degrees at frame 1
  std::string error;
  auto cam = synthcam::SynthCamera::Create(tilted, error);
  ASSERT_TRUE(cam) << error;
  corv_sample::SampleOptions trailer = TwoLens();
  trailer.write_gyro = true;
  const cv::Vec3d down = synthcam::SynthCamera::SensorAxes(cam->Accel(1.0 / tilted.fps));
  trailer.gyro_rates.assign(40, {0.0, 0.0, 0.0});
  trailer.gyro_accels.assign(40, {down[0], down[1], down[2]});
  const std::string path = Path("IMG_tilted.dng").toStdString();
  ASSERT_TRUE(WriteDng(path, Stacked(Mosaic(cam->RenderFrame(1))), trailer));

  cv::Mat level, stabilised, unstabilised;
  for (auto [stabilise, out] : {std::pair<bool, cv::Mat*>{true, &stabilised}, {false, &unstabilised}}) {
    auto record = DngRecord(QString::fromStdString(path), Path(stabilise ? "on/t.dng" : "off/t.dng"));
    record->stabilization = stabilise;
    Outcome o;
    EXPECT_EQ(Export(record, o), std::vector<Report>{Report(2, 0, "Finished")});
    rir::Dng dng;
    ASSERT_EQ(dng.Read(record->destFile.toStdString()), 0);
    *out = Smoothed(dng.GetRawImage());
    MetadataCache::instance().clear();
  }
  level = Smoothed(ExpectedPanorama(File("IMG_pano.dng")));
  // Measured: 50 dB levelled, 16 dB tilted.
  EXPECT_GT(RowPsnr(stabilised, level), 40.0);
  EXPECT_LT(RowPsnr(unstabilised, level), 25.0);
}

// A raw blend that writes nothing (a blend mode without a blend) is a
// failure, and the negative keeps its own raw instead of a black panorama.
TEST_F(RawExport, ABlendThatWritesNothingFails) {
  rir::Dng dng;
  ASSERT_EQ(dng.Read(File("IMG_pano.dng")), 0);
  const cv::Mat before = dng.GetRawImage();
  const auto metadata = MetadataCache::instance().getMetadata(QSrc("IMG_pano.dng"), true);
  RunnableExporter job(std::make_shared<ProjectSource>(), DngRecord(QSrc("IMG_pano.dng"), Path("x/pano.dng")),
                       registry_);
  EXPECT_FALSE(job.blendingDng(&dng, metadata, std::make_shared<cor::TemplateBlender>(13, 5)));
  EXPECT_EQ(cv::norm(dng.GetRawImage(), before, cv::NORM_INF), 0.0);
  EXPECT_TRUE(job.blendingDng(&dng, metadata, std::make_shared<cor::TemplateBlender>(13, 0)));
  EXPECT_EQ(dng.GetRawImage().size(), cv::Size(before.rows, before.cols));
  EXPECT_FALSE(job.blendingDng(nullptr, metadata, std::make_shared<cor::TemplateBlender>(13, 0)));
}

// A write that fails is reported once, with the writer's code; a DNG without
// an offset fails with "failed to export dng image."; neither leaves a file.
TEST_F(RawExport, FailuresAreReportedOnce) {
  // The destination's folder is a plain file: the writer cannot create it.
  Outcome unwritable;
  auto record = DngRecord(QSrc("IMG_pano.dng"), Path("out/pano.dng"));
  {
    QFile blocker(Path("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  record->destFile = Path("blocker/pano.dng");
  const std::vector<Report> reports = Export(record, unwritable);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(std::get<0>(reports[0]), 0);
  EXPECT_NE(std::get<1>(reports[0]), -1);
  EXPECT_NE(std::get<1>(reports[0]), 0);
  EXPECT_EQ(std::get<2>(reports[0]), "dng exception.");
  EXPECT_TRUE(Files(Path("out")).isEmpty());

  Outcome bare;
  EXPECT_EQ(Export(DngRecord(QSrc("IMG_bare.dng"), Path("bare/pano.dng")), bare),
            std::vector<Report>{Report(0, -1, "failed to export dng image.")});
  EXPECT_TRUE(Files(Path("bare")).isEmpty());
}

// The offset rewrite: the five cameras' raw lens types, every other model
// (and an empty text) unchanged.
TEST_F(RawExport, OffsetsOfOtherCamerasStayUnchanged) {
  {
    llog_testing::LogCapture capture;
    EXPECT_EQ(RunnableExporter::convertOffsetForRawStitching("Corvana Tern", kRawOffset), kRawOffset);
    EXPECT_EQ(llog_testing::occurrences(capture.text(), "no raw lens type for camera Corvana Tern"), 1u)
        << capture.text();
  }
  // The raw's lenses (one above the other) side by side again.
  EXPECT_EQ(RunnableExporter::convertOffsetForRawStitching("Corvana Heron2", kRawOffset), kOffset);
  EXPECT_EQ(RunnableExporter::convertOffsetForRawStitching("", kOffset), kOffset);
  EXPECT_EQ(RunnableExporter::convertOffsetForRawStitching("Corvana Heron2", ""), "");
  for (const char* model : {"Corvana Heron2", "Corvana Heron", "Corvana Kestrel S", "Corvana ZEPHYR", "Corvana HeronR"})
    EXPECT_FALSE(RunnableExporter::convertOffsetForRawStitching(model, kOffset).empty()) << model;
}

// Kinds 5 and 6 on three DNG brackets; kind 6 on nine night DNGs.
TEST_F(RawExport, DngGroupsGiveMergedAndEveryExposure) {
  Outcome merged;
  EXPECT_EQ(Export(GroupRecord(Series("IMG_hdr_", 3), 4, PersistentExportParam::GroupMerged, "merged",
                               "IMG_20240606_121212_00_HDR"),
                   merged),
            std::vector<Report>{Report(2, 0, "Finished")});
  EXPECT_EQ(Files(Path("merged")), (QStringList{"merged.dng", "merged.jpg"}));
  EXPECT_EQ(QImageReader(Path("merged/merged.jpg")).size(), QSize(1024, 512));

  Outcome all;
  EXPECT_EQ(Export(GroupRecord(Series("IMG_hdr_", 3), 4, PersistentExportParam::GroupAllExposures, "all",
                               "IMG_20240606_121212_00_HDR"),
                   all),
            std::vector<Report>{Report(2, 0, "Finished")});
  EXPECT_EQ(Files(Path("all")), (QStringList{"IMG_20240606_121212_00_merged.dng", "IMG_20240606_121212_00_merged.jpg",
                                             "IMG_hdr_0.dng", "IMG_hdr_1.dng", "IMG_hdr_2.dng"}));
  ASSERT_EQ(all.progress.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(all.progress[i], 0.25 * (i + 1)) << i;

  Outcome night;
  EXPECT_EQ(Export(GroupRecord(Series("IMG_night_", 9), 10, PersistentExportParam::GroupMerged, "night",
                               "IMG_20240606_141414_00_300"),
                   night),
            std::vector<Report>{Report(2, 0, "Finished")});
  const std::string identify = Tool({"raw-identify", "-v", Path("night/merged.dng").toStdString()});
  EXPECT_NE(identify.find("Full size:    960 x 480"), std::string::npos) << identify;
}

// A group whose raw does not stack writes nothing: kind 6 fails with
// "Failed to export file"; kind 5 writes the exposures and fails.
TEST_F(RawExport, AGroupThatDoesNotStackWritesNoNegative) {
  QStringList two = Series("IMG_hdr_", 2);
  Outcome merged;
  EXPECT_EQ(Export(GroupRecord(two, 4, PersistentExportParam::GroupMerged, "merged", "IMG_20240606_121212_00_HDR"),
                   merged),
            std::vector<Report>{Report(0, -1, "Failed to export file")});
  EXPECT_TRUE(Files(Path("merged")).isEmpty());
  Outcome all;
  EXPECT_EQ(
      Export(GroupRecord(two, 4, PersistentExportParam::GroupAllExposures, "all", "IMG_20240606_121212_00_HDR"), all),
      std::vector<Report>{Report(0, -1, "Failed to export the merged photo")});
  EXPECT_EQ(Files(Path("all")), (QStringList{"IMG_hdr_0.dng", "IMG_hdr_1.dng"}));
}

// The one camera model with two blend values: its raw panorama is blended
// over 6 degrees without an accessory and over 4 with one.
TEST_F(RawExport, TheBlendValueOfTheTwoValueCameraFollowsTheAccessory) {
  const auto metadata = MetadataCache::instance().getMetadata(QSrc("IMG_heronr.dng"), true);
  ASSERT_NE(metadata, nullptr);
  ASSERT_NE(metadata->GetAssetCamera(), nullptr);
  ASSERT_EQ(metadata->GetAssetCamera()->GetName(), "Corvana HeronR");
  ASSERT_FALSE(metadata->IsWideAngle());
  cv::Mat stitched[2];
  for (int accessory : {0, 1}) {
    SCOPED_TRACE(accessory);
    auto record = DngRecord(QSrc("IMG_heronr.dng"), Path(QString("acc%1/heronr.dng").arg(accessory)));
    record->accessory = accessory;
    Outcome o;
    EXPECT_EQ(Export(record, o), std::vector<Report>{Report(2, 0, "Finished")});
    rir::Dng out;
    ASSERT_EQ(out.Read(record->destFile.toStdString()), 0);
    stitched[accessory] = out.GetRawImage().clone();
    const cv::Mat expected = ExpectedPanorama(File("IMG_heronr.dng"), accessory, accessory != 0 ? 4.0f : 6.0f);
    ASSERT_EQ(stitched[accessory].size(), expected.size());
    EXPECT_EQ(cv::norm(stitched[accessory], expected, cv::NORM_INF), 0.0);
    const cv::Mat otherWidth = ExpectedPanorama(File("IMG_heronr.dng"), accessory, accessory != 0 ? 6.0f : 4.0f);
    EXPECT_GT(cv::norm(expected, otherWidth, cv::NORM_INF), 0.0) << "the two widths blend alike";
  }
}

// Every exposure of a wide-angle HDR group: each DNG as the camera wrote it
// (not stitched) with the source's Exif and the camera's GPS position, and
// no panorama tags.
TEST_F(RawExport, AWideAngleExposureOfAGroupKeepsTheSourcesExif) {
  const QStringList exposures = Series("IMG_wide_hdr_", 3);
  const auto metadata = MetadataCache::instance().getMetadata(exposures.first(), true);
  ASSERT_NE(metadata, nullptr);
  ASSERT_TRUE(metadata->IsWideAngle());
  Outcome o;
  Export(GroupRecord(exposures, 4, PersistentExportParam::GroupAllExposures, "all", "IMG_20240606_161616_00_HDR"), o);
  for (int i = 0; i < 3; ++i) {
    const std::string name = "IMG_wide_hdr_" + std::to_string(i) + ".dng";
    SCOPED_TRACE(name);
    const std::string out = Path("all/" + QString::fromStdString(name)).toStdString();
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(out)));
    rir::Dng source, written;
    ASSERT_EQ(source.Read(File(name)), 0);
    ASSERT_EQ(written.Read(out), 0);
    EXPECT_EQ(cv::norm(source.GetRawImage(), written.GetRawImage(), cv::NORM_INF), 0.0);
    const testing::MetadataTags tags = testing::exifToolTags(out);
    const auto get = [&](const std::string& key) { return tags.count(key) ? tags.at(key) : std::string("<absent>"); };
    EXPECT_EQ(get("ExifIFD:ISO"), "400");
    EXPECT_EQ(get("ExifIFD:ExposureTime"), "1/100");
    EXPECT_EQ(get("GPS:GPSLatitudeRef"), "North");
    EXPECT_EQ(get("GPS:GPSLatitude"), "47 deg 30' 0.00\"");
    EXPECT_EQ(get("IFD0:Software"), ImageMetadata::kSoftware);
    EXPECT_EQ(get("XMP-GPano:ProjectionType"), "<absent>");
    EXPECT_EQ(get("ExifTool:Warning"), "<absent>");
    const std::string validation = testing::exifToolValidation(out);
    if (i == 0) std::printf("exiftool -validate of a wide-angle exposure's DNG:\n%s", validation.c_str());
    EXPECT_NE(validation.find(": OK"), std::string::npos) << validation;
  }
}

// A wide-angle DNG in any orientation is dewarped from the frame it stores,
// which its lens offset describes, and then turned upright as its TIFF
// Orientation says: its picture is its orientation-1 twin's turned by the
// TIFF rule, its sides swapped for 5-8 (the record asks for the upright
// size), tagged Orientation 1.
TEST_F(RawExport, EveryOrientationOfAWideAngleDngIsItsTwinsPictureTurned) {
  Outcome twin;
  ASSERT_EQ(Export(DngRecord(QSrc("IMG_wide.dng"), Path("w1/wide.jpg")), twin),
            std::vector<Report>{Report(2, 0, "Finished")});
  const cv::Mat picture = cv::imread(Path("w1/wide.jpg").toStdString());
  ASSERT_EQ(picture.size(), cv::Size(1024, 512));
  for (int orientation = 2; orientation <= 8; ++orientation) {
    SCOPED_TRACE("orientation " + std::to_string(orientation));
    const QString dest = Path(QString("w%1/wide.jpg").arg(orientation));
    auto record = DngRecord(QSrc("IMG_wide_orientation" + std::to_string(orientation) + ".dng"), dest);
    if (orientation >= 5) record->setResolution(512, 1024);
    Outcome o;
    EXPECT_EQ(Export(record, o), std::vector<Report>{Report(2, 0, "Finished")});
    const cv::Mat turned = cv::imread(dest.toStdString(), cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    const cv::Mat expected = testing::turnedByTiffOrientation(picture, orientation);
    ASSERT_EQ(turned.size(), expected.size());
    const double psnr = cv::PSNR(turned, expected);
    std::printf("wide-angle orientation %d: the picture is %.1f dB from its twin's turned by the TIFF rule, "
                "%.1f dB from the unturned one's\n",
                orientation, psnr, turned.size() == picture.size() ? cv::PSNR(turned, picture) : 0.0);
    EXPECT_GE(psnr, 40.0);
    const testing::MetadataTags tags = testing::exifToolTags(dest.toStdString());
    const auto tag = tags.find("IFD0:Orientation");
    EXPECT_TRUE(tag == tags.end() || tag->second == "Horizontal (normal)") << tag->second;
  }
}

// The camera's posture in the trailer (GetOrientationAngle: posture 1 is
// 270 degrees, 2 is 180, 3 is 90, clockwise on the screen) turns a
// wide-angle DNG's picture as a whole: the stored frame is dewarped with the
// lens view of that frame, as at posture 0, and the rendering turned by the
// angle. So each posture's export is the posture-0 export of the record with
// the turned sides, turned by the angle, at the same scale: on the portrait
// record the window proposes for postures 1 and 3 and on a landscape one
// alike. The scale of the lens picture is held by a similarity fitted to ORB
// matches, besides the PSNR.
TEST_F(RawExport, EveryPostureOfAWideAngleDngTurnsItsPicture) {
  auto exportOf = [&](const QString& source, const QString& dest, int width, int height) {
    auto record = DngRecord(source, dest);
    record->setResolution(width, height);
    Outcome o;
    EXPECT_EQ(Export(record, o), std::vector<Report>{Report(2, 0, "Finished")}) << dest.toStdString();
    return cv::imread(dest.toStdString(), cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
  };
  const cv::Mat landscape = exportOf(QSrc("IMG_wide.dng"), Path("p0/landscape.png"), 1024, 512);
  const cv::Mat portrait = exportOf(QSrc("IMG_wide.dng"), Path("p0/portrait.png"), 512, 1024);
  ASSERT_EQ(landscape.size(), cv::Size(1024, 512));
  ASSERT_EQ(portrait.size(), cv::Size(512, 1024));
  struct Case {
    int posture;
    int width, height;
  } const cases[] = {{1, 512, 1024}, {3, 512, 1024}, {2, 1024, 512}, {1, 1024, 512}, {3, 1024, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE("posture " + std::to_string(c.posture) + " at " + std::to_string(c.width) + " x " +
                 std::to_string(c.height));
    const QString source = QSrc("IMG_wide_posture" + std::to_string(c.posture) + ".dng");
    const auto metadata = MetadataCache::instance().getMetadata(source, true);
    ASSERT_NE(metadata, nullptr);
    const int degrees = static_cast<int>(std::lround(metadata->GetOrientationAngle().toRadians() * 180.0 / M_PI));
    EXPECT_EQ(degrees, 360 - 90 * c.posture);
    const cv::Mat picture = exportOf(source, Path(QString("p%1/%2x%3.png").arg(c.posture).arg(c.width).arg(c.height)),
                                     c.width, c.height);
    const bool swaps = c.posture != 2;
    const cv::Mat unturned = swaps == (c.width > c.height) ? portrait : landscape;
    const cv::Mat expected = testing::turnedClockwise(unturned, degrees);
    ASSERT_EQ(picture.size(), expected.size());
    const double psnr = cv::PSNR(picture, expected);
    const double scale = testing::similarityScale(expected, picture);
    std::printf("wide-angle posture %d at %d x %d: %.1f dB from the posture-0 export turned by %d degrees, the lens "
                "picture at %.3f of its scale\n",
                c.posture, c.width, c.height, psnr, degrees, scale);
    EXPECT_GE(psnr, 40.0);
    EXPECT_NEAR(scale, 1.0, 0.02);
  }
}

// LibRaw's development of a DNG (dcraw_emu: camera white balance, no
// automatic brightening), turned as its Orientation says, as BGR.
cv::Mat DevelopedByLibRaw(const std::string& dng, const std::string& scratch) {
  QFile::remove(QString::fromStdString(scratch));
  EXPECT_TRUE(QFile::copy(QString::fromStdString(dng), QString::fromStdString(scratch)));
  Tool({"dcraw_emu", "-w", "-W", scratch});
  return cv::imread(scratch + ".ppm", cv::IMREAD_COLOR);
}

// A wide-angle HDR group and a night group of DNGs tagged Orientation 3 or
// 6, or taken at posture 2, merge into the picture of the same group
// untagged and upright, turned by its turn (the record with the turned sides
// where the turn swaps them), written with Orientation 1. The merged DNG
// keeps the untagged merge's raw, and its Orientation makes LibRaw show it as
// the JPEG beside it is turned: the dewarp's quarter turn of the stored
// frame, then the posture and the file's own.
TEST_F(RawExport, TurnedWideAngleDngGroupsMergeAsTheUnturnedMergeTurned) {
  struct Variant {
    const char* name;
    int tiffTurn;  // the TIFF Orientation the picture is turned by
    int width, height;
    const char* orientationTag;  // exiftool's words for the merged DNG's Orientation
  };
  struct Group {
    const char* base;
    int count, footage;
    const char* path;
    std::vector<Variant> variants;
  } const groups[] = {
      {"IMG_wide_hdr_", 3, 4, "IMG_20240606_161616_00_HDR",
       {{"o3_", 3, 1024, 512, "Rotate 90 CW"}, {"o6_", 6, 512, 1024, "Horizontal (normal)"},
        {"posture2_", 3, 1024, 512, "Rotate 90 CW"}}},
      {"IMG_wide_night_", 9, 10, "IMG_20240606_181818_00_300",
       {{"o6_", 6, 512, 1024, "Horizontal (normal)"}, {"posture2_", 3, 1024, 512, "Rotate 90 CW"}}},
  };
  for (const Group& g : groups) {
    SCOPED_TRACE(g.base);
    auto merge = [&](const std::string& base, const QString& out, int width, int height) {
      registry_ = std::make_shared<SourceGroupManager>();  // the group's path names each group anew
      auto record = GroupRecord(Series(base, g.count), g.footage, PersistentExportParam::GroupMerged, out, g.path);
      record->setResolution(width, height);
      Outcome o;
      EXPECT_EQ(Export(record, o), std::vector<Report>{Report(2, 0, "Finished")}) << base;
      return cv::imread(Path(out + "/merged.jpg").toStdString(), cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    };
    const QString name = QString::fromLatin1(g.base);
    const cv::Mat landscape = merge(g.base, name + "o1_landscape", 1024, 512);
    const cv::Mat portrait = merge(g.base, name + "o1_portrait", 512, 1024);
    ASSERT_EQ(landscape.size(), cv::Size(1024, 512));
    ASSERT_EQ(portrait.size(), cv::Size(512, 1024));
    rir::Dng upright;
    ASSERT_EQ(upright.Read(Path(name + "o1_landscape/merged.dng").toStdString()), 0);
    const cv::Mat uprightRaw = upright.GetRawImage().clone();
    const cv::Mat uprightDevelopment = DevelopedByLibRaw(Path(name + "o1_landscape/merged.dng").toStdString(),
                                                         Path(name + "o1.dng").toStdString());
    ASSERT_FALSE(uprightDevelopment.empty());
    for (const Variant& c : g.variants) {
      SCOPED_TRACE(c.name);
      const QString out = name + "merged_" + c.name;
      const cv::Mat picture = merge(std::string(g.base) + c.name, out, c.width, c.height);
      const cv::Mat expected = testing::turnedByTiffOrientation(
          testing::storedTwin(cv::Size(c.width, c.height), c.tiffTurn, landscape, portrait), c.tiffTurn);
      ASSERT_EQ(picture.size(), expected.size());
      const double psnr = cv::PSNR(picture, expected);
      std::printf("wide-angle DNG group %s%s: the merged JPEG is %.1f dB from the untagged merge turned\n", g.base,
                  c.name, psnr);
      EXPECT_GE(psnr, 40.0);
      EXPECT_EQ(testing::orientationOtherThanUpright(Path(out + "/merged.jpg").toStdString()), "");
      const std::string dng = Path(out + "/merged.dng").toStdString();
      rir::Dng merged;
      ASSERT_EQ(merged.Read(dng), 0);
      EXPECT_EQ(cv::norm(merged.GetRawImage(), uprightRaw, cv::NORM_INF), 0.0);
      const testing::MetadataTags tags = testing::exifToolTags(dng);
      EXPECT_EQ(tags.count("IFD0:Orientation") ? tags.at("IFD0:Orientation") : "<absent>", c.orientationTag);
      const cv::Mat developed = DevelopedByLibRaw(dng, Path(out + ".dng").toStdString());
      const cv::Mat turned = testing::turnedByTiffOrientation(uprightDevelopment, c.tiffTurn);
      ASSERT_EQ(developed.size(), turned.size());
      const double libraw = cv::PSNR(developed, turned);
      std::printf("wide-angle DNG group %s%s: LibRaw's development of the merged DNG is %.1f dB from the untagged "
                  "one's turned as the JPEG is\n",
                  g.base, c.name, libraw);
      EXPECT_GE(libraw, 60.0);
    }
  }
  // Every exposure of the group taken at posture 2: each DNG the camera's
  // raw, its Orientation the dewarp's quarter turn counter-clockwise and the
  // posture's half turn.
  registry_ = std::make_shared<SourceGroupManager>();
  Outcome all;
  EXPECT_EQ(Export(GroupRecord(Series("IMG_wide_hdr_posture2_", 3), 4, PersistentExportParam::GroupAllExposures,
                               "posture2_all", "IMG_20240606_161616_00_HDR"),
                   all),
            std::vector<Report>{Report(2, 0, "Finished")});
  for (int i = 0; i < 3; ++i) {
    const std::string name = "IMG_wide_hdr_posture2_" + std::to_string(i) + ".dng";
    SCOPED_TRACE(name);
    const std::string out = Path("posture2_all/" + QString::fromStdString(name)).toStdString();
    rir::Dng source, written;
    ASSERT_EQ(source.Read(File(name)), 0);
    ASSERT_EQ(written.Read(out), 0);
    EXPECT_EQ(cv::norm(source.GetRawImage(), written.GetRawImage(), cv::NORM_INF), 0.0);
    const testing::MetadataTags tags = testing::exifToolTags(out);
    EXPECT_EQ(tags.count("IFD0:Orientation") ? tags.at("IFD0:Orientation") : "<absent>", "Rotate 90 CW");
  }
}

// The turn (degrees, counter-clockwise positive on the screen) of the
// similarity that carries LibRaw's development of a DNG onto a picture,
// fitted (OpenCV's RANSAC, 3 px) to SIFT features matched by Lowe's ratio
// test on both as grey with their histograms equalised (the exposures of a
// group differ in brightness). NaN when fewer than `least` matches hold.
double TurnOfDevelopmentOnto(const cv::Mat& development, const cv::Mat& picture, int least = 10) {
  const auto grey = [](const cv::Mat& bgr) {
    cv::Mat g;
    cv::cvtColor(bgr, g, cv::COLOR_BGR2GRAY);
    cv::equalizeHist(g, g);
    return g;
  };
  auto sift = cv::SIFT::create();
  std::vector<cv::KeyPoint> ka, kb;
  cv::Mat da, db;
  sift->detectAndCompute(grey(development), cv::noArray(), ka, da);
  sift->detectAndCompute(grey(picture), cv::noArray(), kb, db);
  if (da.empty() || db.empty()) return std::nan("");
  std::vector<std::vector<cv::DMatch>> pairs;
  cv::BFMatcher(cv::NORM_L2).knnMatch(da, db, pairs, 2);
  std::vector<cv::Point2f> pa, pb;
  for (const auto& m : pairs)
    if (m.size() == 2 && m[0].distance < 0.75f * m[1].distance) {
      pa.push_back(ka[m[0].queryIdx].pt);
      pb.push_back(kb[m[0].trainIdx].pt);
    }
  if (static_cast<int>(pa.size()) < least) return std::nan("");
  cv::Mat held;
  const cv::Mat fit = cv::estimateAffinePartial2D(pa, pb, held, cv::RANSAC, 3.0);
  if (fit.empty() || cv::countNonZero(held) < least) return std::nan("");
  return -std::atan2(fit.at<double>(1, 0), fit.at<double>(0, 0)) * 180.0 / M_PI;
}

// Every DNG a wide-angle group job writes (the merged DNG and each
// exposure's) shows in LibRaw what the job's merged JPEG shows, with no
// turn between them: the raw kept as stored, its Orientation counting the
// one-lens dewarp's own turn of the stored frame (from the lens record: a
// quarter counter-clockwise for the record with angles 0, 0, 0; none with
// its roll at 90 degrees), the camera's posture and the file's tag. Every
// DNG written keeps its strips within the image (RowsPerStrip at most its
// height, as exiftool reads them).
TEST_F(RawExport, EveryWideAngleGroupDngDevelopsInLibRawAsTheJobsJpeg) {
  EXPECT_EQ(WideAngleRawExporter::dewarpTurn(WideAngle().offset), 1);
  EXPECT_EQ(WideAngleRawExporter::dewarpTurn(kRoll90LensRecord), 0);
  struct Case {
    const char* base;
    int count, footage;
    const char* path;
    int width, height;
  } const cases[] = {
      {"IMG_wide_hdr_", 3, 4, "IMG_20240606_161616_00_HDR", 1024, 512},
      {"IMG_wide_hdr_o3_", 3, 4, "IMG_20240606_161616_00_HDR", 1024, 512},
      {"IMG_wide_hdr_o6_", 3, 4, "IMG_20240606_161616_00_HDR", 512, 1024},
      {"IMG_wide_hdr_posture2_", 3, 4, "IMG_20240606_161616_00_HDR", 1024, 512},
      {"IMG_wide_night_", 9, 10, "IMG_20240606_181818_00_300", 1024, 512},
      {"IMG_wide_night_o3_", 9, 10, "IMG_20240606_181818_00_300", 1024, 512},
      {"IMG_wide_night_o6_", 9, 10, "IMG_20240606_181818_00_300", 512, 1024},
      {"IMG_wide_night_posture2_", 9, 10, "IMG_20240606_181818_00_300", 1024, 512},
      {"IMG_wide_roll90_hdr_", 3, 4, "IMG_20240606_191919_00_HDR", 1024, 512},
      {"IMG_wide_roll90_hdr_o6_", 3, 4, "IMG_20240606_191919_00_HDR", 512, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    registry_ = std::make_shared<SourceGroupManager>();  // the group's path names each group anew
    const QString out = QString::fromLatin1(c.base) + "all";
    auto record = GroupRecord(Series(c.base, c.count), c.footage, PersistentExportParam::GroupAllExposures, out, c.path);
    record->setResolution(c.width, c.height);
    Outcome o;
    ASSERT_EQ(Export(record, o), std::vector<Report>{Report(2, 0, "Finished")});
    const QDir folder(Path(out));
    const QStringList jpegs = folder.entryList({"*merged.jpg"}, QDir::Files);
    ASSERT_EQ(jpegs.size(), 1) << jpegs.join(' ').toStdString();
    const cv::Mat picture = cv::imread(folder.filePath(jpegs.first()).toStdString(),
                                       cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION);
    ASSERT_EQ(picture.size(), cv::Size(c.width, c.height));
    const QStringList dngs = folder.entryList({"*.dng"}, QDir::Files);
    ASSERT_EQ(dngs.size(), c.count + 1) << dngs.join(' ').toStdString();
    for (const QString& name : dngs) {
      SCOPED_TRACE(name.toStdString());
      const std::string dng = folder.filePath(name).toStdString();
      const cv::Mat developed = DevelopedByLibRaw(dng, Path(out + "_" + name).toStdString());
      ASSERT_FALSE(developed.empty());
      const double turn = TurnOfDevelopmentOnto(developed, picture);
      std::printf("%s%s: LibRaw's development is turned %.2f degrees from the job's merged JPEG\n", c.base,
                  name.toStdString().c_str(), turn);
      EXPECT_NEAR(turn, 0.0, 2.0);
      const testing::MetadataTags tags = testing::exifToolTags(dng);
      ASSERT_TRUE(tags.count("IFD0:RowsPerStrip") && tags.count("IFD0:ImageHeight"));
      EXPECT_LE(std::stoi(tags.at("IFD0:RowsPerStrip")), std::stoi(tags.at("IFD0:ImageHeight")));
    }
  }
}

// Kind 4 on a wide-angle DNG: one picture, developed simply and dewarped;
// a second export beside it takes a new name.
TEST_F(RawExport, AWideAngleDngIsDevelopedAndDewarped) {
  const auto metadata = MetadataCache::instance().getMetadata(QSrc("IMG_wide.dng"), true);
  ASSERT_NE(metadata, nullptr);
  ASSERT_TRUE(metadata->IsWideAngle());
  for (int pass = 0; pass < 2; ++pass) {
    Outcome o;
    EXPECT_EQ(Export(DngRecord(QSrc("IMG_wide.dng"), Path("wide/wide.jpg")), o),
              std::vector<Report>{Report(2, 0, "Finished")});
    EXPECT_EQ(o.progress, (std::vector<double>{0.25, 0.5, 0.75}));
  }
  EXPECT_EQ(Files(Path("wide")), (QStringList{"wide(1).jpg", "wide.jpg"}));
  // A raw that does not develop (its TIFF header broken, the camera trailer
  // kept): nothing rendered or written.
  const QString broken = Path("IMG_broken.dng");
  ASSERT_TRUE(QFile::copy(QSrc("IMG_wide.dng"), broken));
  {
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(QByteArray(8, '\0'));
  }
  Outcome undeveloped;
  EXPECT_EQ(Export(DngRecord(broken, Path("broken/wide.jpg")), undeveloped),
            std::vector<Report>{Report(0, -1, "Read dng failed.")});
  EXPECT_EQ(undeveloped.progress, (std::vector<double>{0.25, 0.5}));
  EXPECT_TRUE(Files(Path("broken")).isEmpty());
  // A suffix no image writer takes: nothing written.
  Outcome unknown;
  EXPECT_EQ(Export(DngRecord(QSrc("IMG_wide.dng"), Path("odd/wide.xyz")), unknown),
            std::vector<Report>{Report(0, -1, "Save image failed.")});
  EXPECT_TRUE(Files(Path("odd")).isEmpty());
  const cv::Mat picture = cv::imread(Path("wide/wide.jpg").toStdString());
  ASSERT_EQ(picture.size(), cv::Size(1024, 512));
  EXPECT_GT(cv::mean(picture)[1], 20.0);
  // The AI road without its files develops simply, with one W line naming
  // the missing model.
  const cv::Mat simple = RunnableExporter::developWideAngleRaw(QSrc("IMG_wide.dng"), false);
  cv::Mat fallback;
  std::string log;
  {
    llog_testing::LogCapture capture;
    fallback = RunnableExporter::developWideAngleRaw(QSrc("IMG_wide.dng"), true);
    log = capture.text();
  }
  ASSERT_FALSE(simple.empty());
  EXPECT_EQ(cv::norm(simple, fallback, cv::NORM_INF), 0.0);
  const std::string model = QCoreApplication::applicationDirPath().toStdString() +
                            "/data/raw_denoise/raw_denoise_17ef97fd.mnn";
  EXPECT_EQ(llog_testing::occurrences(log, model), 1u) << log;
  EXPECT_EQ(llog_testing::occurrences(log, " W "), 1u) << log;
}

// The road of the window: the DNG exported through the window's export
// command and the image export dialog (its OK pressed), queued, run and
// listed; the task ends "Done" and the file is where the dialog said.
TEST_F(RawExport, ThroughTheWindowTheDngTaskEndsDone) {
  const QString source = QSrc("IMG_pano.dng");
  ASSERT_NE(testing::registerFootage(source, {source}, FootageType::kPhotoNormal, dir_.path()), nullptr);
  const QString out = Path("window");
  ASSERT_TRUE(QDir().mkpath(out));
  for (FolderPurpose purpose : {FolderPurpose::Import, FolderPurpose::VideoExport, FolderPurpose::PhotoExport})
    WorkspaceSettings::instance().setLastFolder(purpose, out);
  WorkspaceSettings::instance().setMaxExporterThread(1);
  CorvanaAtelier window;
  QString dialogDest;
  int kind = -1;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<ImageExportDialog*>(modal)) {
      kind = dialog->exportKind();
      dialog->findChild<QLineEdit*>("fileName")->setText("road.dng");
      dialog->findChild<QPushButton*>("imageOkButton")->click();
      if (dialog->exportParam()) dialogDest = dialog->exportParam()->destFile;
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      ADD_FAILURE() << box->text().toStdString();
      box->reject();
    } else if (auto* other = qobject_cast<QDialog*>(modal)) {
      other->reject();  // the task list shown beside the queued export
    }
  });
  driver.start(10);
  window.ExportFile(source);
  driver.stop();
  EXPECT_EQ(kind, PersistentExportParam::DngImage);
  ASSERT_EQ(dialogDest, out + "/road.dng");
  // The window's own queue tick runs the export.
  auto status = [&] {
    int row = 0;
    if (!window.exportTasksList()->findTask(dialogDest, &row)) return QString("(no row)");
    return window.exportTasksList()->model()->item(row, ExportTaskModel::kStatusColumn)->text();
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return status() == "Done" || status().startsWith("Error"); }, llog_testing::WaitLimitMs(240000)));
  EXPECT_EQ(status(), "Done");
  rir::Dng written;
  EXPECT_EQ(written.Read(dialogDest.toStdString()), 0);
  EXPECT_EQ(written.GetRawImage().size(), cv::Size(960, 480));
  AtelierApplication::instance()->sourceGroupManager()->clear();
}

}  // namespace
}  // namespace atelier
