/*
 * Produces real media files with camera metadata and makes them the application's current preview,
 * so that tests run against actual footage. A test usually builds a spec with cameraKeys and
 * offsetWithLens, lets FootageFolder::make encode it, calls preview, and clears the shared
 * application state with resetPreview afterwards. Failed steps are reported through EXPECT and do
 * not stop the helper, so a path is returned even if its file could not be made.
 */
#include "dock_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "atelier_testing/test_support.h"
#include "extra_info/cpp_pb_serializer.h"
#include "extra_info/io_source.h"
#include "extra_info/io_tool.h"
#include "meta_data/metadata_cache.h"
#include "models/preview_file_path.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "utilities/path_resolver.h"

namespace atelier::testing {

// Just the last field varies: offsetWithLens(34) ends in "_640_320_34". The size fields stay at
// 640 by 320 whatever the clip's real size.
std::string offsetWithLens(int lensType) {
  return "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_" +
         std::to_string(lensType);
}

Metadata cameraKeys(const std::string& camera, const std::string& offset) {
  Metadata m{{"camera_type", extra_info::MetadataValue(camera)},
             {"serial_number", extra_info::MetadataValue("CVS0000001")},
             {"fw_version", extra_info::MetadataValue("v1.2.3")}};
  // An empty offset leaves the key out altogether instead of storing an empty value.
  if (!offset.empty()) m["offset"] = extra_info::MetadataValue(offset);
  return m;
}

FootageFolder::FootageFolder() { EXPECT_TRUE(dir_.isValid()); }

QString FootageFolder::make(const FootageSpec& spec) {
  const QString out = dir_.filePath(QString::fromUtf8(spec.name));
  // Files are reused by name alone. A second spec with the same name but other sizes or keys gets
  // the first file back, so different content needs a different name.
  if (QFileInfo::exists(out)) return out;
  const std::string file = out.toStdString();
  const bool video = out.endsWith(".mp4") || out.endsWith(".mov");
  std::ostringstream size;
  size << "testsrc2=size=" << spec.width << "x" << spec.height << ":rate=30";
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", size.str()};
  // ffmpeg applies options to the next file named, so the second input has to stand before the
  // output options and the output path, which is added last.
  if (spec.audio) argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"});
  if (video) {
    argv.insert(argv.end(), {"-frames:v", std::to_string(spec.frames), "-c:v", "libx264", "-preset", "ultrafast",
                             "-pix_fmt", "yuv420p"});
    // The sine source has no end of its own; -shortest stops the audio with the video, whose
    // length is set by the frame count.
    if (spec.audio) argv.insert(argv.end(), {"-c:a", "aac", "-shortest"});
  } else {
    argv.insert(argv.end(), {"-frames:v", "1", "-f", "image2"});
  }
  argv.push_back(file);
  bool ok = false;
  runTool(argv, ok);
  EXPECT_TRUE(ok) << file;
  for (const std::string& command : spec.exif) {
    runTool({"exiv2", "-M" + command, "mo", file}, ok);
    EXPECT_TRUE(ok) << command;
  }
  // Without keys the file stays as the tools above left it, with no metadata frame added.
  if (!spec.keys.empty()) {
    extra_info::FileSource source(file);
    extra_info::IOTool tool(&source);
    EXPECT_EQ(tool.Create(3), 0);
    extra_info::CppPbSerializer pb;
    std::string text;
    EXPECT_TRUE(pb.Serialize(text, spec.keys));
    extra_info::FrameEntry e{extra_info::FrameTypeMetadata, extra_info::FrameFormatProtobuf, 0, 0};
    EXPECT_EQ(tool.ReplaceFrame(e, text.data(), static_cast<int32_t>(text.size())), 0);
  }
  return out;
}

// Returns null if withProject is false; the group then carries no project. The preview is set
// last, so whatever reacts to it finds the group registered and linked to the metadata.
std::shared_ptr<ProjectSettings> preview(const QString& path, int footageType, bool withProject) {
  AtelierApplication* app = AtelierApplication::instance();
  auto group = std::make_shared<SourceGroup>();
  group->addPath(path);
  group->setGroupPath(path);
  group->setFootageType(footageType);
  std::shared_ptr<ProjectSettings> project;
  if (withProject) {
    project = std::make_shared<ProjectSettings>();
    project->stitchingPrefs()->applyFileDefaults(path);
    group->setProjectSettings(project);
  }
  // Previewing the same path again replaces its group, and with it the project of the earlier
  // call.
  app->sourceGroupManager()->removeSourceGroup(path);
  app->sourceGroupManager()->addSourceGroup(path, group);
  if (const auto meta = MetadataCache::instance().getMetadata(path, true)) meta->SetSourceGroup(group);
  PreviewFilePath request;
  request.paths = QStringList{path};
  request.name = path;
  app->setCurrentPreview(request);
  return project;
}

namespace {
// Holds the shared main window from its first use until the test run ends,
// when it goes before the application object does.
class MainWindowForTheRun : public ::testing::Environment {
 public:
  void TearDown() override { window.reset(); }
  std::unique_ptr<CorvanaAtelier> window = std::make_unique<CorvanaAtelier>();
};
}  // namespace

// The static limits creation and registration to the first call. Googletest owns the registered
// environment and deletes it, so the pointer is never freed here.
void ensureMainWindow() {
  static MainWindowForTheRun* const run =
      static_cast<MainWindowForTheRun*>(::testing::AddGlobalTestEnvironment(new MainWindowForTheRun));
  (void)run;
}

// The preview is emptied first, so it does not name a path whose group and metadata are already
// gone.
void resetPreview() {
  AtelierApplication* app = AtelierApplication::instance();
  app->setCurrentPreview(PreviewFilePath());
  app->setCurrentPreviewType(0);
  app->sourceGroupManager()->clear();
  MetadataCache::instance().clear();
}

QString projectFileOf(const QString& path) { return util::PathResolver::getProjectFileFor(path); }

}  // namespace atelier::testing
