/*
 * Builds a library of generated footage once per process and gives tests the means to share it.
 * make() writes the files, loads them through the real loader and notes which group plays which
 * part; library() keeps the result. Tests may remove groups from the application's registry, so
 * resetApplication() puts them back and resets the view state. answerNextMessageBox() has to be
 * called before the action that opens the box, since that action blocks until the box closes.
 * ToastCatcher stands between the application and a window for as long as it lives.
 */
#include "footage_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/atelier_application.h"
#include "app/custom_events.h"
#include "atelier_testing/test_support.h"
#include "models/footage_loader.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/workspace_settings.h"
#include "sample_writer.h"
#include "synthcam/synth_camera.h"
#include "models/preview_file_path.h"

namespace footage_testing {

using atelier::AtelierApplication;

namespace {

// The four bytes as they lie in memory; the length is given because they may be zeros: 4 is 04 00
// 00 00 on a little-endian machine.
std::string word(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// Photos of one group share kind and identity. make() passes kinds 4 and 5 and later finds the
// groups by the same footageType.
bool photo(const QString& path, uint32_t kind, const std::string& identity) {
  corv_sample::SampleOptions o;
  o.camera = "Corvana Heron2";
  o.lens_size = 32;
  o.extra_metadata["sub_media_type"] = word(kind);
  o.extra_metadata["file_group_info_identify"] = identity;
  std::string error;
  const bool ok = corv_sample::MakePhoto(path.toStdString(), o, error) == 0;
  if (!ok) ADD_FAILURE() << error;
  return ok;
}

bool video(const QString& path, corv_sample::SampleOptions o) {
  std::string error;
  const bool ok = corv_sample::MakeVideo(path.toStdString(), o, error) == 0;
  if (!ok) ADD_FAILURE() << error;
  return ok;
}

// Loading comes last, so each early return leaves groups empty, which is how a failure shows to
// callers.
Library make() {
  Library lib;
  lib.folder = QDir(atelier::testing::testHome()).filePath("library");
  QDir().mkpath(lib.folder);
  const auto at = [&](const QString& name) { return lib.folder + "/" + name; };
  atelier::WorkspaceSettings::instance().setProjectLocation(at("projects"));
  atelier::WorkspaceSettings::instance().setAccessoryAutoDetection(false);

  QStringList files;
  corv_sample::SampleOptions lens;
  lens.single_lens = true;
  lens.camera = "Corvana Heron2";
  lens.lens_size = 32;
  if (!video(at("VID_20240606_101010_00_010.corv"), lens)) return lib;
  // The same options go on to the second file of the pair, which differs only in its name (_10_
  // for _00_) and in having no offset.
  lens.write_offset = false;
  if (!video(at("VID_20240606_101010_10_010.corv"), lens)) return lib;
  files << at("VID_20240606_101010_00_010.corv") << at("VID_20240606_101010_10_010.corv");

  // Long enough for automatic reframing.
  corv_sample::SampleOptions long_video;
  long_video.camera = "Corvana Heron2";
  long_video.lens_size = 32;
  long_video.seconds = 11;
  long_video.fps = 5;
  if (!video(at("VID_LONG.corv"), long_video)) return lib;
  files << at("VID_LONG.corv");

  synthcam::Options s;
  s.frames = 1;
  std::string error;
  const QString frames = at("synth_frames");
  auto camera = synthcam::SynthCamera::Create(s, error);
  // The order matters: a null camera ends the test first, and WriteCorv needs the frames WriteAll
  // has put into the folder. The folder is only scratch space and is removed afterwards.
  if (!camera || camera->WriteAll(frames.toStdString(), error) != 0 ||
      camera->WriteCorv(frames.toStdString(), at("SYNTH.corv").toStdString(), error) != 0) {
    ADD_FAILURE() << error;
    return lib;
  }
  QDir(frames).removeRecursively();
  files << at("SYNTH.corv");

  // The two kinds alternate in the list, so the loader cannot group them just by their being
  // neighbours.
  for (int i = 0; i < 3; ++i) {
    if (!photo(at(QString("IMG_HDR_%1.jpg").arg(i)), 4, "/DCIM/IMG_20240606_121212_00_100.jpg")) return lib;
    if (!photo(at(QString("IMG_INT_%1.jpg").arg(i)), 5, "/DCIM/IMG_20240606_131313_00_200.jpg")) return lib;
    files << at(QString("IMG_HDR_%1.jpg").arg(i)) << at(QString("IMG_INT_%1.jpg").arg(i));
  }
  bool ok = false;
  atelier::testing::runTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=128x64",
                             "-frames:v", "1", at("A_PLAIN.jpg").toStdString()},
                            ok);
  if (!ok) {
    ADD_FAILURE() << "ffmpeg made no JPEG";
    return lib;
  }
  files << at("A_PLAIN.jpg");

  atelier::FootageLoader loader(files, AtelierApplication::instance()->sourceGroupManager());
  // The groups are read right after this call, with no wait between. Their order is the one row()
  // counts by.
  loader.LoadFootagesAsync();
  for (const auto& group : loader.loadedGroups()) lib.groups << group;
  // Files are told apart by the end of their path, the photo groups by type, so it does not matter
  // which photo gives a group its path. A part without a match stays empty.
  for (const auto& group : lib.groups) {
    const QString path = group->groupPath();
    if (path.endsWith("_00_010.corv")) lib.lensPair = path;
    if (path.endsWith("VID_LONG.corv")) lib.longVideo = path;
    if (path.endsWith("SYNTH.corv")) lib.synthCamera = path;
    if (path.endsWith("A_PLAIN.jpg")) lib.jpeg = path;
    if (group->footageType() == 4) lib.hdr = path;
    if (group->footageType() == 5) lib.interval = path;
  }
  return lib;
}

}  // namespace

std::shared_ptr<atelier::SourceGroup> Library::group(const QString& path) const {
  for (const auto& g : groups)
    if (g->groupPath() == path) return g;
  return nullptr;
}

int Library::row(const QString& path) const {
  for (int i = 0; i < groups.size(); ++i)
    if (groups[i]->groupPath() == path) return i;
  return -1;
}

// Needs a running application, because make() uses its registry. A failed library is kept too and
// not tried again.
const Library& library() {
  static const Library lib = make();
  return lib;
}

void resetApplication() {
  AtelierApplication* app = AtelierApplication::instance();
  // The library holds its own shared pointers, so groups dropped from the registry are still alive
  // to be added again.
  for (const auto& group : library().groups) app->sourceGroupManager()->addSourceGroup(group->groupPath(), group);
  app->setCurrentPreview(PreviewFilePath());
  app->setCurrentFootageFilter(0);
  app->setCurrentPreviewType(0);
  atelier::WorkspaceSettings::instance().setFootageViewMode(1);
}

void answerNextMessageBox(int standardButton) {
  // Owned by the application, so it outlives the calling function and goes with the application if
  // no box ever shows.
  auto* timer = new QTimer(qApp);
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, standardButton] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    // Stopped before the click: if the click leads to another box, this timer must not answer that
    // one as well.
    timer->stop();
    timer->deleteLater();
    // A box without that standard button is closed with the number as its result instead.
    if (QAbstractButton* button = box->button(static_cast<QMessageBox::StandardButton>(standardButton)))
      button->click();
    else
      box->done(standardButton);
  });
  timer->start();
}

// Toasts go to the main window, so the window is made that one. It must outlive the catcher, whose
// destructor still uses it.
ToastCatcher::ToastCatcher(QWidget* window) : window_(window) {
  window_->installEventFilter(this);
  AtelierApplication::instance()->setMainWindow(window_);
}

ToastCatcher::~ToastCatcher() {
  window_->removeEventFilter(this);
  AtelierApplication::instance()->setMainWindow(nullptr);
}

bool ToastCatcher::eventFilter(QObject* watched, QEvent* event) {
  // The type is checked before the cast, and returning true keeps the toast from the window
  // itself; other events pass through.
  if (watched == window_ && event->type() == atelier::ToastRequestEvent::kType) {
    texts << static_cast<atelier::ToastRequestEvent*>(event)->text();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace footage_testing
