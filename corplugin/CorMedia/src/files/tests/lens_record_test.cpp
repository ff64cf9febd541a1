// A camera video whose lens record the exports refuse (a radius of 0, an
// image width of 0) is described as a clip without its camera record: no VR
// projection for the importer, the flat picture for the renderer. A good
// record keeps the camera (the control).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "RenderChoices.h"
#include "files/FileObject.h"
#include "sample_writer.h"

namespace fs = std::filesystem;
using cormedia::FileObject;

namespace {

// Two 64-pixel lenses side by side (per lens: radius, centre x, centre y,
// three angles; then the image size and the lens code), with the first
// lens's radius and the image width given.
std::string Offset(const std::string& radius, const std::string& width) {
  return "2_" + radius + "_32.000_32.000_0.000_0.000_0.000_32.000_96.000_32.000_0.000_0.000_180.000_" + width +
         "_64_" + std::to_string((5 << 8) | 16);
}

TEST(LensRecord, ARecordTheExportsRefuseDescribesNoCamera) {
  const fs::path dir = fs::temp_directory_path() / ("cormedia_lens_record_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const struct {
    const char* what;
    std::string offset;
    bool camera;
  } cases[] = {
      {"good", Offset("32.000", "128"), true},
      {"radius 0", Offset("0.000", "128"), false},
      {"image width 0", Offset("32.000", "0"), false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    corv_sample::SampleOptions o;
    o.camera = "Corvana Heron2";
    o.lens_size = 64;
    o.offset = c.offset;
    const std::string path = (dir / ("lens" + std::to_string(n++) + ".corv")).string();
    std::string error;
    ASSERT_EQ(corv_sample::MakeVideo(path, o, error), 0) << error;
    FileObject file;
    ASSERT_TRUE(file.initialize(path));
    const MediaAttributes& a = *file.getMediaAttributes();
    if (c.camera) {
      EXPECT_EQ(a.camera_type, 5);
    } else {
      EXPECT_EQ(a.camera_type, FileObject::kNoCameraRecord);
    }
    EXPECT_EQ(cormedia::ChooseRenderModel(a, false, false) == cormedia::RenderModelChoice::Flat, !c.camera);
  }
  fs::remove_all(dir);
}

}  // namespace
