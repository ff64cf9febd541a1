// The player tests' footage and application object.
#include "player_fixture.h"

#include <string>
#include <vector>

#include <QTemporaryDir>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "meta_data/metadata_cache.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/timeline_settings.h"

namespace atelier::player_testing {
namespace {

// Goes to the tool unchanged for each makeVideo clip, so those clips differ only in file name,
// rotation and noise.
constexpr const char* kOffset =
    "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000_1920_960_528";

// Inside the test program's private home, which goes with the program.
QTemporaryDir& dir() {
  // Built on the first call and destroyed at program exit, so files from one test stay readable
  // for the later ones. Qt replaces the XXXXXX with random characters, which keeps parallel runs
  // apart.
  static QTemporaryDir folder(atelier::testing::testHome() + "/player-footage-XXXXXX");
  return folder;
}

// Runs the generator, then registers the clip as footage type 0. A failed run gives an empty path
// and a null project, so callers must check the path before they touch the project.
Footage makeVideo(const char* name, const char* rotate, const char* noise = nullptr) {
  const QString path = dir().filePath(name);
  bool ok = false;
  // The working pictures land beside the clip in a folder named after it, which is where scene()
  // looks. 60 frames at 30 per second make the 2000 ms set below.
  std::vector<std::string> argv{SYNTHCAM_PROGRAM, "--offset", kOffset, "--out",
                                dir().filePath(QString(name) + "-frames").toStdString(), "--frames", "60", "--fps",
                                "30", "--rotate", rotate, "--audio", "--corv", path.toStdString()};
  if (noise != nullptr) argv.insert(argv.end(), {"--noise", noise});
  atelier::testing::runTool(argv, ok);
  if (!ok) return {};
  Footage footage = registered(path, 0);
  // The whole clip, as the project of a newly imported file has it.
  footage.project->timelineSettings()->duration = 2000;
  footage.project->timelineSettings()->trim_end = 2000;
  return footage;
}

}  // namespace

// The returned Footage and the source group share one project object, so a setting changed through
// either is seen by both. The path serves as both the group's key and its group path.
Footage registered(const QString& path, int footageType) {
  Footage footage{path, std::make_shared<ProjectSettings>()};
  auto group = std::make_shared<SourceGroup>();
  group->addPath(path);
  group->setGroupPath(path);
  group->setFootageType(footageType);
  group->setProjectSettings(footage.project);
  AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(path, group);
  return footage;
}

// The static runs the tool once, and a failed result is kept too, not retried. The reference is
// const but the project behind it is not, so edits carry over into later tests.
const Footage& video() {
  static const Footage footage = makeVideo("shot.corv", "0,0,1,30");
  return footage;
}

const Footage& secondVideo() {
  static const Footage footage = makeVideo("other.corv", "0,0,1,0");
  return footage;
}

const Footage& noisyVideo() {
  static const Footage footage = makeVideo("noisy.corv", "0,0,1,30", "60");
  return footage;
}

const Footage& photo() {
  static const Footage footage = [] {
    const QString path = dir().filePath("still.corp");
    bool ok = false;
    atelier::testing::runTool({CORV_SAMPLE, "photo", path.toStdString()}, ok);
    return ok ? registered(path, 3) : Footage{};
  }();
  return footage;
}

namespace {

QString makeBulletTimeVideo(const char* name) {
  const QString path = dir().filePath(name);
  bool ok = false;
  atelier::testing::runTool({CORV_SAMPLE, "video", path.toStdString(), "--lens", "64", "--camera", "Corvana Heron2",
                             "--meta", "sub_media_type=01000000"},
                            ok);
  return ok ? path : QString();
}

}  // namespace

const Footage& bulletTimeVideo() {
  static const Footage footage = [] {
    const QString path = makeBulletTimeVideo("bullet.corv");
    return path.isEmpty() ? Footage{} : registered(path, 0);
  }();
  return footage;
}

const QString& unregisteredBulletTimeVideo() {
  // Needs a file name of its own, because groups are registered by path.
  static const QString path = makeBulletTimeVideo("bullet-alone.corv");
  return path;
}

// The picture exists only after video() has run. Otherwise imread returns an empty matrix.
cv::Mat scene() { return cv::imread(dir().filePath("shot.corv-frames/scene.png").toStdString()); }

PreviewFilePath previewOf(const QString& path, int type) {
  PreviewFilePath request;
  request.paths = QStringList{path};
  request.name = path;
  request.type = type;
  AtelierApplication::instance()->setCurrentPreview(request);
  return request;
}

// Resets only the current preview and the metadata cache. The static footage and its registered
// groups stay for the next test.
void removeFixtures() {
  AtelierApplication::instance()->setCurrentPreview(PreviewFilePath());
  MetadataCache::instance().clear();
}

bool haveDisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY"); }

cv::Mat bgr(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  // Borrows the pixels of rgb without copying, so rgb must outlive it. The stride is passed
  // because QImage pads rows to 4 bytes: 3 pixels take 9 bytes but the row takes 12.
  cv::Mat wrapped(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar*>(rgb.bits()), size_t(rgb.bytesPerLine()));
  cv::Mat out;
  cv::cvtColor(wrapped, out, cv::COLOR_RGB2BGR);
  return out;
}

}  // namespace atelier::player_testing
