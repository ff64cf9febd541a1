// The Exif of exported photos and DNGs, read back by exiftool, exiv2 and our
// DNG reader: an upright Orientation and the picture's own size over a turned
// source, none of a raw source's mosaic tags in a JPEG, the user comment and
// maker note in the Exif directory as UNDEFINED data, and a DNG written again
// with the lowest backward version it needs and without its old raw's
// entries.
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/core.hpp>

#include "atelier_testing/test_support.h"
#include "export_exif_support.h"
#include "photo_group_fixtures.h"
#include "rir/dng.h"
#include "utilities/image_metadata.h"

namespace atelier {
namespace {

using atelier::export_exif::Get;
using atelier::export_exif::Tags;
using atelier::export_exif::Tool;
using atelier::testing::runTool;

class ExportExif : public export_exif::Fixture {
 protected:
  // A camera DNG of 480 x 960 (tifffile's description gives that shape) in
  // TIFF orientation 6, with the lens offset in its user comment.
  std::string CameraDng(const std::string& name) const {
    return Fixture::CameraDng(name, 960, 480, {"orientation=6"});
  }
};

// An exported panorama from a source that was turned (a JPEG tagged "Rotate
// 90 CW" and a camera DNG of another shape): the JPEG is upright at its own
// size, its GPano gives that size, and none of the source's mosaic tags
// came along (exiftool finds nothing to warn about).
TEST_F(ExportExif, AnExportedJpegDescribesItself) {
  const std::string jpegSource = Jpeg("turned.jpg", 960, 480);
  Tool({"exiv2", "-Mset Exif.Image.Orientation Short 6", "-Mset Exif.Image.Make Ascii SourceMaker",
        "-Mset Exif.Photo.PixelXDimension Long 960", "-Mset Exif.Photo.PixelYDimension Long 480", jpegSource});
  struct Case {
    const char* what;
    std::string source;
  };
  const Case cases[] = {{"turned JPEG source", jpegSource}, {"camera DNG source", CameraDng("camera.dng")}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = Jpeg("export_" + std::to_string(n++) + ".jpg", 1920, 960);
    ASSERT_TRUE(ImageMetadata().copyMetadata(c.source, out, true));
    const Tags tool = atelier::testing::exifToolTags(out);
    ASSERT_FALSE(tool.empty());
    for (const std::string& fault : atelier::testing::exportedJpegExifFaults(tool, 1920, 960)) ADD_FAILURE() << fault;
    EXPECT_EQ(Get(tool, "IFD0:ImageDescription"), "<absent>");
    const Tags exiv2 = atelier::testing::exiv2Tags(out);
    EXPECT_EQ(Get(exiv2, "Exif.Image.Orientation"), "1");
  }
}

// "exiv2 -pv" lines of one tag: group, type and value as exiv2 reads them.
std::string Exiv2Line(const std::string& path, const std::string& tag) {
  bool ok = false;
  const std::string out = runTool({"exiv2", "-pv", "-K", tag, path}, ok);
  return out;
}

// The user comment and maker note of exported pictures and DNGs lie in the
// Exif directory as UNDEFINED data, the comment with its character code;
// IFD0 holds neither.
TEST_F(ExportExif, UserCommentAndMakerNoteAreExifUndefinedData) {
  const std::string source = CameraDng("source.dng");
  // The DNG road's negative: the raw replaced by another shape and written.
  rir::Dng dng;
  ASSERT_EQ(dng.Read(source), 0);
  cv::Mat panorama(480, 960, CV_16UC1, cv::Scalar(500));
  dng.SetRawImage(panorama);
  dng.SetOrientation(0);
  const std::string dngOut = Path("export.dng");
  dng.Write(dngOut);
  const std::string jpegOut = Jpeg("export.jpg", 1920, 960);
  for (const std::string& out : {dngOut, jpegOut}) {
    SCOPED_TRACE(out);
    ASSERT_TRUE(ImageMetadata().copyMetadata(source, out, true));
    const std::string comment = Exiv2Line(out, "Exif.Photo.UserComment");
    EXPECT_NE(comment.find("Photo        UserComment                 Undefined   8"), std::string::npos) << comment;
    bool ok = false;
    const std::string all = "\n" + runTool({"exiv2", "-pv", out}, ok);
    for (const char* ifd0 : {"\n0x9286 Image", "\n0x927c Image"}) EXPECT_EQ(all.find(ifd0), std::string::npos) << all;
    const std::string note = Exiv2Line(out, "Exif.Photo.MakerNote");
    EXPECT_NE(note.find("Photo        MakerNote                   Undefined   0"), std::string::npos) << note;
    const Tags tool = atelier::testing::exifToolTags(out);
    EXPECT_EQ(Get(tool, "ExifIFD:UserComment"), "");
    EXPECT_EQ(Get(tool, "IFD0:UserComment"), "<absent>");
    EXPECT_EQ(Get(tool, "ExifTool:Warning"), "<absent>");
  }
  // Our reader takes the comment of the written DNG: there is none to give.
  rir::Dng back;
  ASSERT_EQ(back.Read(dngOut), 0);
  EXPECT_EQ(back.GetImageParams().offset, "");
  // And the comment of a camera's DNG written again with a comment of its
  // own: the text comes back through our reader and exiv2.
  rir::Dng camera;
  ASSERT_EQ(camera.Read(source), 0);
  const std::string again = Path("again.dng");
  camera.Write(again);
  rir::Dng reread;
  ASSERT_EQ(reread.Read(again), 0);
  EXPECT_EQ(reread.GetImageParams().offset, photo_fixtures::kOffset);
  EXPECT_NE(Exiv2Line(again, "Exif.Photo.UserComment").find(photo_fixtures::kOffset), std::string::npos);
}

// A DNG written again: the backward version is what the written file needs
// (1.1 for a plain mosaic, 1.3 with an opcode list), never raised to the
// writer's own version; a raw of another shape drops the description
// that gave the old one; the written orientation is what the writer set.
TEST_F(ExportExif, ADngWrittenAgainNeedsNoNewerReader) {
  const std::string source = CameraDng("old.dng");
  EXPECT_NE(Get(atelier::testing::exifToolTags(source), "IFD0:ImageDescription").find("960"), std::string::npos);
  struct Case {
    const char* what;
    bool reshape;
    bool opcodes;
    std::string backward;
  };
  const Case cases[] = {{"same raw", false, false, "1.1.0.0"},
                        {"another shape", true, false, "1.1.0.0"},
                        {"with an opcode list", false, true, "1.3.0.0"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string in = c.opcodes ? Path("opcodes_" + std::to_string(n) + ".dng") : source;
    if (c.opcodes) {
      std::filesystem::copy_file(source, in);
      // An empty OpcodeList2 (big-endian count 0) added by exiv2.
      Tool({"exiv2", "-Mset Exif.Image.0xc741 Undefined 0 0 0 0", in});
    }
    rir::Dng dng;
    ASSERT_EQ(dng.Read(in), 0);
    if (c.reshape) {
      dng.SetRawImage(cv::Mat(480, 960, CV_16UC1, cv::Scalar(700)));
      dng.SetOrientation(0);
    }
    const std::string out = Path("written_" + std::to_string(n++) + ".dng");
    dng.Write(out);
    const Tags tool = atelier::testing::exifToolTags(out);
    EXPECT_EQ(Get(tool, "IFD0:DNGVersion"), "1.4.0.0");
    EXPECT_EQ(Get(tool, "IFD0:DNGBackwardVersion"), c.backward);
    EXPECT_EQ(Get(tool, "IFD0:Orientation"), c.reshape ? "Horizontal (normal)" : "Rotate 90 CW");
    if (c.reshape) {
      EXPECT_EQ(Get(tool, "IFD0:ImageDescription"), "<absent>");
    }
    EXPECT_EQ(Get(tool, "ExifTool:Warning"), "<absent>");
    // LibRaw reads the written raw at its shape.
    const std::string identify = Tool({"raw-identify", "-v", out});
    EXPECT_NE(identify.find(c.reshape ? "Image size:   960 x 480" : "Image size:   480 x 960"), std::string::npos)
        << identify;
  }
}

}  // namespace
}  // namespace atelier
