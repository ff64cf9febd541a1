// Exported JPEGs pass exiftool's validation with no warning, from a source
// with its own resolution and GPS position, one without Exif, a camera DNG
// and no source at all (a screenshot); an exported DNG names this program
// as its software.
#include <gtest/gtest.h>

#include "export_exif_support.h"
#include "rir/dng.h"
#include "utilities/image_metadata.h"

namespace atelier {
namespace {

using atelier::export_exif::Get;
using atelier::export_exif::Tags;
using atelier::export_exif::Tool;

using atelier::testing::exifToolValidation;

class ExportExifValidation : public export_exif::Fixture {
 protected:
  std::string CameraDng(const std::string& name) const { return Fixture::CameraDng(name, 480, 960); }
};

TEST_F(ExportExifValidation, EveryExportedJpegValidatesWithoutWarning) {
  // A camera JPEG at 300 dpi with a GPS position but no GPS version.
  const std::string camera = Jpeg("camera.jpg", 640, 320);
  Tool({"exiv2", "-Mset Exif.Image.Make Ascii SourceMaker", "-Mset Exif.Image.XResolution Rational 300/1",
        "-Mset Exif.Image.YResolution Rational 300/1", "-Mset Exif.Image.ResolutionUnit Short 2",
        "-Mset Exif.Photo.ExposureTime Rational 1/100", "-Mset Exif.GPSInfo.GPSLatitudeRef Ascii N",
        "-Mset Exif.GPSInfo.GPSLatitude Rational 47/1 30/1 15/1", camera});
  struct Case {
    const char* what;
    std::string source;  // empty: the default stamp of a picture without one
    const char* resolution;
  } cases[] = {
      {"camera JPEG at 300 dpi", camera, "300"},
      {"JPEG without Exif", Jpeg("plain.jpg", 640, 320), "72"},
      {"camera DNG", CameraDng("camera.dng"), "72"},
      {"no source", "", "72"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = Jpeg("export_" + std::to_string(n++) + ".jpg", 1920, 960);
    if (c.source.empty()) ASSERT_TRUE(ImageMetadata().writeDefaultMetadata(out));
    else ASSERT_TRUE(ImageMetadata().copyMetadata(c.source, out, true));
    const std::string validation = exifToolValidation(out);
    EXPECT_NE(validation.find(": OK"), std::string::npos) << validation;
    EXPECT_EQ(validation.find("Warning"), std::string::npos) << validation;
    const Tags tags = atelier::testing::exifToolTags(out);
    EXPECT_EQ(Get(tags, "IFD0:XResolution"), c.resolution);
    EXPECT_EQ(Get(tags, "IFD0:YResolution"), c.resolution);
    EXPECT_EQ(Get(tags, "IFD0:ResolutionUnit"), "inches");
  }
}

TEST_F(ExportExifValidation, AnExportedDngNamesThisProgram) {
  const std::string source = CameraDng("source.dng");
  Tool({"exiv2", "-Mset Exif.Image.Software Ascii CameraFirmware 1.0", source});
  rir::Dng dng;
  ASSERT_EQ(dng.Read(source), 0);
  const std::string out = Path("export.dng");
  dng.Write(out);
  ASSERT_TRUE(ImageMetadata().copyMetadata(source, out, true));
  EXPECT_EQ(Get(atelier::testing::exifToolTags(out), "IFD0:Software"), ImageMetadata::kSoftware);
  const std::string validation = exifToolValidation(out);
  EXPECT_NE(validation.find(": OK"), std::string::npos) << validation;
}

}  // namespace
}  // namespace atelier
