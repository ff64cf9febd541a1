/*
 * Makes camera footage for the tests and stands in for the user and the main window while a dialog
 * runs. Keys from camera() can be extended by the test and go into cameraFile(), which encodes a
 * picture or video first and adds the metadata afterwards; the resulting paths can be grouped by
 * registerFootage(), which needs a live AtelierApplication. Failures come back as an empty path or
 * a null pointer, so callers check before use. The box and toast helpers work from the event loop
 * and fill lists that the test reads later.
 */
#include "dialog_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <optional>

#include "app/atelier_application.h"
#include "app/custom_events.h"
#include "atelier_testing/test_support.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "extra_info/cpp_pb_serializer.h"
#include "extra_info/io_source.h"
#include "extra_info/io_tool.h"
#include "synthcam/synth_camera.h"

namespace atelier::testing {

BoxAnswerer::BoxAnswerer(QList<QMessageBox::StandardButton> answers) : answers_(std::move(answers)) {
  connect(&timer_, &QTimer::timeout, this, &BoxAnswerer::poll);
  timer_.start(5);
}

void BoxAnswerer::poll() {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  // Other modal widgets fail the cast and are left alone. The visibility check skips a box that is
  // not on screen, which would otherwise be recorded and use up an answer.
  if (box == nullptr || !box->isVisible()) return;
  texts << box->text();
  titles << box->windowTitle();
  icons << box->icon();
  parents << box->parentWidget();
  // With answers {Yes, No} the first box takes Yes off the list and each later one gets No,
  // because the last entry is never removed. An empty list answers Ok.
  const QMessageBox::StandardButton answer =
      answers_.isEmpty() ? QMessageBox::Ok : answers_.size() > 1 ? answers_.takeFirst() : answers_.first();
  // A box without the wanted button is rejected, so its nested event loop ends and the test does
  // not hang.
  if (QAbstractButton* button = box->button(answer))
    button->click();
  else
    box->reject();
}

bool ToastRecorder::event(QEvent* e) {
  if (e->type() == ToastRequestEvent::kType) {
    const auto* toast = static_cast<ToastRequestEvent*>(e);
    texts << toast->text();
    durations << toast->durationMs();
    // Returning true marks the toast as handled.
    return true;
  }
  return QWidget::event(e);
}

std::shared_ptr<SourceGroup> registerFootage(const QString& key, const QStringList& paths, int footageType,
                                             const QString& scratchFolder) {
  auto group = std::make_shared<SourceGroup>();
  group->addPaths(paths);
  group->setFootageType(footageType);
  group->setGroupPath(key);
  // The key may be a full path with separators, so its hash is used to form a plain file name.
  const QString projectFile = QDir(scratchFolder).filePath(QString("project-%1.xml").arg(qHash(key)));
  if (!ProjectSettings().saveToFile(projectFile)) return nullptr;
  std::shared_ptr<ProjectSettings> project = ProjectSettings::Load(*group, projectFile);
  if (!project) return nullptr;
  group->setProjectSettings(project);
  // Registered last, so a failed save or load leaves the registry unchanged.
  AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(key, group);
  return group;
}

QString writeCameraPhoto(const QString& folder, const QString& name, std::string& error) {
  synthcam::Options options;
  options.sceneWidth = 1024;
  const std::optional<synthcam::SynthCamera> camera = synthcam::SynthCamera::Create(options, error);
  if (!camera) return {};
  const std::string frames = QDir(folder).filePath("frames").toStdString();
  const QString path = QDir(folder).filePath(name);
  // The order matters: WriteCorp is given the frames folder that WriteAll fills, and || skips it
  // when that step fails.
  if (camera->WriteAll(frames, error) != 0 || camera->WriteCorp(frames, path.toStdString(), error) != 0) return {};
  return path;
}

using extra_info::MetadataValue;

// Only the last field varies, so lens type 34 ends in "_640_320_34"; the rest stays fixed whatever
// picture size cameraFile() is given.
static std::string offsetWithLens(int lensType) {
  return "2_160.000_160.000_160.000_0.000_0.000_0.000_160.000_480.000_160.000_0.000_0.000_180.000_640_320_" +
         std::to_string(lensType);
}

TrailerKeys camera(const std::string& model, int lensType) {
  return {{"camera_type", MetadataValue(model)},
          {"serial_number", MetadataValue(std::string("CVS0000001"))},
          {"offset", MetadataValue(offsetWithLens(lensType))}};
}

// A video of a few frames (or, with frames 0, one JPEG picture) with the
// trailer; empty on failure.
QString cameraFile(const QString& path, int width, int height, int frames, int fps, const TrailerKeys& meta) {
  QStringList args{"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i",
                   QString("testsrc2=size=%1x%2:rate=%3").arg(width).arg(height).arg(fps)};
  // Naming the container with -f keeps ffmpeg from choosing it by extension, so a .dng path works
  // too.
  if (frames > 0)
    args << "-frames:v" << QString::number(frames) << "-c:v" << "libx264" << "-preset" << "ultrafast" << "-pix_fmt"
         << "yuv420p" << "-f" << "mp4";
  else
    args << "-frames:v" << "1" << "-f" << "image2" << "-c:v" << "mjpeg";
  args << path;
  // ffmpeg must have finished before the metadata is written into its output. Later failures
  // return an empty path but leave the file on disk.
  if (QProcess::execute("ffmpeg", args) != 0) return {};
  extra_info::FileSource source(path.toStdString());
  extra_info::IOTool tool(&source);
  if (tool.Create(3) != 0) return {};
  extra_info::CppPbSerializer pb;
  std::string text;
  if (!pb.Serialize(text, meta)) return {};
  extra_info::FrameEntry entry{extra_info::FrameTypeMetadata, extra_info::FrameFormatProtobuf, 0, 0};
  if (tool.ReplaceFrame(entry, text.data(), static_cast<int32_t>(text.size())) != 0) return {};
  return path;
}

}  // namespace atelier::testing
