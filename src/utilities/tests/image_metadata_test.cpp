// Exif, GPS and panorama XMP of exported photos. The pictures are ffmpeg
// JPEGs, their source Exif is set with the exiv2 program and their camera
// metadata appended by our sample writer; what was written is read back by
// the exiv2 program and by exiftool, never by the code under test.
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "atelier_testing/test_support.h"
#include "knifebase/Process.h"
#include "sample_writer.h"
#include "utilities/image_metadata.h"

namespace atelier {
namespace {

using atelier::testing::LogCapture;
using atelier::testing::runTool;
using Tags = std::map<std::string, std::string>;

class ImageMetadataFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }

  // A JPEG of the size made by ffmpeg.
  std::string Jpeg(const std::string& name, int width, int height) const {
    const std::string path = Path(name);
    bool ok = false;
    runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
             "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height), "-frames:v", "1", path},
            ok);
    EXPECT_TRUE(ok) << path;
    return path;
  }
  // exiv2 -M commands applied to a file.
  static void SetExif(const std::string& path, const std::vector<std::string>& commands) {
    std::vector<std::string> argv = {"exiv2"};
    for (const std::string& c : commands) argv.push_back("-M" + c);
    argv.push_back(path);
    bool ok = false;
    runTool(argv, ok);
    ASSERT_TRUE(ok) << path;
  }
  // The camera metadata trailer of our sample writer, with this "gps" entry.
  static void AppendTrailer(const std::string& path, const std::string& gps) {
    corv_sample::SampleOptions options;
    options.camera = "Corvana Heron2";
    options.extra_metadata["gps"] = gps;
    std::string error;
    ASSERT_EQ(corv_sample::AppendTrailer(path, options, false, error), 0) << error;
  }
  static std::string Doubles(std::vector<double> values) {
    std::string bytes(values.size() * sizeof(double), '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
  }

  static Tags Exiv2Tags(const std::string& path) { return testing::exiv2Tags(path); }
  static Tags ExifTool(const std::string& path) {
    const Tags tags = testing::exifToolTags(path);
    EXPECT_FALSE(tags.empty()) << path;
    return tags;
  }
  static std::string Get(const Tags& tags, const std::string& key) {
    const auto it = tags.find(key);
    return it == tags.end() ? "<absent>" : it->second;
  }

  QTemporaryDir dir_;
};

// What every source photo carries in its Exif besides its model: entries
// that are kept, and entries that no longer fit an exported picture.
const std::vector<std::string> kSourceExif = {
    "set Exif.Image.Make Ascii SourceMaker",
    "set Exif.Image.DateTime Ascii 2024:05:05 10:10:10",
    "set Exif.Photo.ExposureTime Rational 1/100",
    "set Exif.Image.XResolution Rational 300/1",
    "set Exif.Image.YResolution Rational 300/1",
    "set Exif.Image.ResolutionUnit Short 2",
    "set Exif.Photo.UserComment Comment a note of the camera",
    "set Exif.Photo.MakerNote Undefined 67 79 82 86 65",
    "set Exif.GPSInfo.GPSLatitude Rational 10/1 20/1 300/10",
    "set Exif.GPSInfo.GPSLatitudeRef Ascii N",
    "set Exif.GPSInfo.GPSLongitude Rational 40/1 50/1 600/10",
    "set Exif.GPSInfo.GPSLongitudeRef Ascii E",
    "set Exif.GPSInfo.GPSAltitude Rational 1234/10",
};

TEST_F(ImageMetadataFiles, CopiesExifGpsAndPanoramaTags) {
  ImageMetadata metadata;
  // (what, the source's model, its camera "gps" entry (none: no trailer),
  // the GPS texts and references expected, in the order latitude,
  // longitude, altitude; "<absent>" where nothing is written).
  struct Case {
    const char* what;
    std::string model;
    bool trailer;
    std::string gps;
    std::string exportedModel;
    std::array<std::string, 6> expected;  // lat, lat ref, lon, lon ref, alt, alt ref
  };
  const std::string absent = "<absent>";
  const std::vector<Case> cases = {
      {"camera position, truncated", "Corvana Heron X2", true, Doubles({-33.8568, 151.2153, -5.0}),
       "corvana heron x2", {"33/1 51/1 244/10", "S", "151/1 12/1 550/10", "E", "50/10", "1"}},
      {"camera position of zeros", "Corvana Heron X2", true, Doubles({0.0, 0.0, 0.0}), "corvana heron x2",
       {"0/1 0/1 0/10", "S", "0/1 0/1 0/10", "W", "0/10", "1"}},
      {"a position entry shorter than three numbers counts as zeros", "Other Cam", true, Doubles({12.0, 34.0}),
       "other cam", {"0/1 0/1 0/10", "S", "0/1 0/1 0/10", "W", "0/10", "1"}},
      {"no position: the Exif's GPS is copied", "Other Cam", false, "", "other cam",
       {"10/1 20/1 300/10", "N", "40/1 50/1 600/10", "E", "1234/10", absent}},
      {"no position, a Heron2: no GPS at all", "Corvana Heron2", false, "", "Corvana Heron X",
       {absent, absent, absent, absent, absent, absent}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string source = Jpeg("source_" + std::to_string(n) + ".jpg", 256, 128);
    std::vector<std::string> exif = kSourceExif;
    exif.push_back("set Exif.Image.Model Ascii " + c.model);
    SetExif(source, exif);
    if (c.trailer) AppendTrailer(source, c.gps);
    // A landscape and a portrait panorama, and a flat picture.
    struct Destination {
      int width, height;
      bool panorama;
    };
    for (const Destination d : {Destination{1024, 512, true}, Destination{512, 1024, true}, Destination{640, 480, false}}) {
      const std::string out = Jpeg("out_" + std::to_string(n++) + ".jpg", d.width, d.height);
      ASSERT_TRUE(metadata.copyMetadata(source, out, d.panorama)) << out;
      const Tags tags = Exiv2Tags(out);
      EXPECT_EQ(Get(tags, "Exif.Image.Model"), c.exportedModel);
      EXPECT_EQ(Get(tags, "Exif.Image.Make"), "SourceMaker");
      EXPECT_EQ(Get(tags, "Exif.Image.DateTime"), "2024:05:05 10:10:10");
      EXPECT_EQ(Get(tags, "Exif.Photo.ExposureTime"), "1/100");
      EXPECT_EQ(Get(tags, "Exif.Thumbnail.JPEGInterchangeFormat"), absent);
      // The source's resolution, which every JPEG's Exif holds.
      EXPECT_EQ(Get(tags, "Exif.Image.XResolution"), "300/1");
      EXPECT_EQ(Get(tags, "Exif.Image.YResolution"), "300/1");
      EXPECT_EQ(Get(tags, "Exif.Image.ResolutionUnit"), "2");
      EXPECT_EQ(Get(tags, "Exif.Photo.UserComment"), "") << "emptied";
      EXPECT_EQ(Get(tags, "Exif.Photo.MakerNote"), "") << "emptied";
      const char* gpsKeys[] = {"Exif.GPSInfo.GPSLatitude",  "Exif.GPSInfo.GPSLatitudeRef",
                               "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef",
                               "Exif.GPSInfo.GPSAltitude",  "Exif.GPSInfo.GPSAltitudeRef"};
      for (int i = 0; i < 6; ++i) EXPECT_EQ(Get(tags, gpsKeys[i]), c.expected[i]) << gpsKeys[i];

      // The panorama tags, through exiftool.
      const Tags read = ExifTool(out);
      if (!d.panorama) {
        for (const auto& [key, value] : read) EXPECT_NE(key.rfind("XMP-GPano:", 0), 0u) << key;
        continue;
      }
      const std::map<std::string, std::string> gpano = {
          {"UsePanoramaViewer", "True"},
          {"ProjectionType", "equirectangular"},
          {"CroppedAreaImageWidthPixels", "1024"},
          {"CroppedAreaImageHeightPixels", "512"},
          {"FullPanoWidthPixels", "1024"},
          {"FullPanoHeightPixels", "512"},
          {"CroppedAreaLeftPixels", "0"},
          {"CroppedAreaTopPixels", "0"},
          {"InitialViewVerticalFOVDegrees", "95"},
          {"InitialHorizontalFOVDegrees", "100"},
          // The model read back from the new Exif, lower-cased again.
          {"CaptureSoftware", QString::fromStdString(c.exportedModel).toLower().toStdString()},
          {"StitchingSoftware", "Corvana Atelier 2020 3.5.1"},
      };
      for (const auto& [tag, value] : gpano) {
        EXPECT_EQ(Get(read, "XMP-GPano:" + tag), value) << tag << " " << d.width << "x" << d.height;
      }
      EXPECT_EQ(Get(read, "IFD0:Make"), "SourceMaker");
    }
  }
}

TEST_F(ImageMetadataFiles, DefaultStampAndCameraModels) {
  ImageMetadata metadata;
  // A screenshot gets the four basic tags (beside those every JPEG holds);
  // a 2:1 picture the panorama tags too. Four threads stamp at once, as
  // export threads do.
  struct Stamp {
    int width, height;
    bool panorama;
    std::string path;
  };
  std::vector<Stamp> stamps = {{1920, 1080, false, ""}, {4000, 2000, true, ""}, {1024, 512, true, ""},
                               {1002, 500, false, ""}};
  for (size_t i = 0; i < stamps.size(); ++i) stamps[i].path = Jpeg("stamp_" + std::to_string(i) + ".jpg", stamps[i].width, stamps[i].height);
  std::vector<int> written(stamps.size(), 0);
  {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < stamps.size(); ++i)
      threads.emplace_back([&, i] { written[i] = ImageMetadata().writeDefaultMetadata(stamps[i].path) ? 1 : 0; });
    for (auto& t : threads) t.join();
  }
  const QString year = QString::number(QDateTime::currentDateTime().date().year());
  for (size_t i = 0; i < stamps.size(); ++i) {
    const Stamp& s = stamps[i];
    SCOPED_TRACE(s.path);
    EXPECT_EQ(written[i], 1);
    const Tags tags = Exiv2Tags(s.path);
    EXPECT_EQ(Get(tags, "Exif.Image.Make"), ImageMetadata::makerText());
    EXPECT_EQ(Get(tags, "Exif.Image.Model"), "Corvana Camera");
    EXPECT_EQ(Get(tags, "Exif.Image.Software"), "Corvana Atelier 2020 3.5.1");
    const QString stamp = QString::fromStdString(Get(tags, "Exif.Image.DateTime"));
    EXPECT_TRUE(QRegularExpression("^\\d{4}:\\d\\d:\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(stamp).hasMatch()) << stamp.toStdString();
    EXPECT_TRUE(stamp.startsWith(year)) << stamp.toStdString();
    size_t exif = 0, gpano = 0;
    for (const auto& [key, value] : tags) {
      if (key.rfind("Exif.", 0) == 0 && key.rfind("Exif.Image.ExifTag", 0) != 0) ++exif;
      if (key.rfind("Xmp.GPano.", 0) == 0) ++gpano;
    }
    // The four basic tags and the ten every JPEG's Exif holds (resolution
    // and its unit, YCbCr positioning, Exif and Flashpix versions,
    // components, colour space, the picture's size).
    EXPECT_EQ(exif, 14u);
    EXPECT_EQ(gpano, s.panorama ? 12u : 0u);
    if (s.panorama) {
      EXPECT_EQ(Get(tags, "Xmp.GPano.FullPanoWidthPixels"), std::to_string(s.width));
      EXPECT_EQ(Get(tags, "Xmp.GPano.CaptureSoftware"), "corvana camera") << "the model written, lower-cased";
    }
  }

  // The camera-model text of a photo file.
  const std::string heron2 = Jpeg("heron2.jpg", 64, 32);
  SetExif(heron2, {"set Exif.Image.Model Ascii Corvana Heron2"});
  const std::string upper = Jpeg("upper.jpg", 64, 32);
  SetExif(upper, {"set Exif.Image.Model Ascii Corvana Heron X2"});
  const std::string bare = Jpeg("bare.jpg", 64, 32);
  const std::string text = Path("not_a_picture.jpg");
  ASSERT_TRUE(atelier::testing::writeFile(QString::fromStdString(text), "no picture here"));
  const std::vector<std::pair<std::string, std::string>> models = {
      {heron2, "Corvana Heron X"}, {upper, "corvana heron x2"}, {bare, "Corvana Camera"},
      {"", ""},                    {Path("missing.jpg"), ""},   {text, ""}};
  for (const auto& [path, model] : models) EXPECT_EQ(metadata.readCameraModel(path), model) << path;
}

// The stamp in Exif's ASCII digits under a system locale whose digits are
// others (Arabic-Indic under ar_EG): the stamping test again, in a process
// of its own started under that locale.
TEST_F(ImageMetadataFiles, DefaultStampUnderALocaleOfOtherDigits) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const knife::ProcessResult r = knife::RunProcess(
      {"/usr/bin/env", "LC_ALL=ar_EG.UTF-8", self, "--gtest_filter=ImageMetadataFiles.DefaultStampAndCameraModels"});
  EXPECT_TRUE(r.Succeeded()) << r.output;
}

TEST_F(ImageMetadataFiles, FailuresLeaveTheFileAndSaySo) {
  ImageMetadata metadata;
  const std::string source = Jpeg("source.jpg", 256, 128);
  const std::string text = Path("not_a_picture.jpg");
  const QByteArray bytes = "no picture here, only text";
  ASSERT_TRUE(atelier::testing::writeFile(QString::fromStdString(text), bytes));
  EXPECT_FALSE(metadata.copyMetadata("", source, true));
  EXPECT_FALSE(metadata.copyMetadata(source, "", true));
  LogCapture log;
  EXPECT_FALSE(metadata.copyMetadata(source, text, true));
  EXPECT_FALSE(metadata.copyMetadata(Path("missing.jpg"), source, false));
  EXPECT_FALSE(metadata.writeDefaultMetadata(text));
  EXPECT_FALSE(metadata.writeDefaultMetadata(Path("missing.jpg")));
  EXPECT_EQ(atelier::testing::readFile(QString::fromStdString(text)), bytes) << "left as it was";
  EXPECT_EQ(Get(Exiv2Tags(source), "Exif.Image.Model"), "<absent>") << "nothing written into the source";
  // Each failure is one W line with the file named.
  const std::string& lines = log.text();
  EXPECT_GE(atelier::testing::occurrences(lines, " W image_metadata.cpp:"), 4u) << lines;
  EXPECT_GE(atelier::testing::occurrences(lines, "not_a_picture.jpg"), 2u) << lines;
  EXPECT_GE(atelier::testing::occurrences(lines, "missing.jpg"), 2u) << lines;
}

}  // namespace
}  // namespace atelier
