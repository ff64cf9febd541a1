// Helpers of the export-dialog tests: answering the modal message boxes a
// dialog opens (through QApplication::activeModalWidget, from a timer that
// runs inside the box's own event loop) and a stand-in main window that
// records the toasts posted to it.
#pragma once

#include <QEvent>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "extra_info/metadata.h"
#include <functional>
#include <memory>
#include <ostream>

// GoogleTest shows QStrings as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* os) { *os << '[' << texts.join("|").toStdString() << ']'; }

namespace atelier {
class SourceGroup;
}

namespace atelier::testing {

// The dialog's child of that object name (a failed check when missing).
template <typename T>
T* child(QWidget& dialog, const char* name) {
  T* found = dialog.findChild<T*>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// A synthcam camera photo (the built-in scene's first frame with the camera
// trailer) written into folder under name; its path, or empty with the
// reason in error.
QString writeCameraPhoto(const QString& folder, const QString& name, std::string& error);

// Answers every message box that becomes the active modal widget with the
// button given (the first box's answer first; the last answer repeats), and
// records the boxes' texts, titles and icons. Stops when destroyed.
class BoxAnswerer : public QObject {
  Q_OBJECT

 public:
  explicit BoxAnswerer(QList<QMessageBox::StandardButton> answers = {QMessageBox::Ok});
  QStringList texts;
  QStringList titles;
  QList<QMessageBox::Icon> icons;
  QList<QWidget*> parents;

 private:
  void poll();
  QList<QMessageBox::StandardButton> answers_;
  QTimer timer_;
};

// Records the toast requests posted to it as the main window.
class ToastRecorder : public QWidget {
 public:
  QStringList texts;
  QList<qint64> durations;

 protected:
  bool event(QEvent* e) override;
};

// Metadata keys of a camera file's trailer.
using TrailerKeys = std::map<std::string, extra_info::MetadataValue>;
// The camera type, a serial number and a two-lens offset with that lens code.
TrailerKeys camera(const std::string& model, int lensType);
// ffmpeg's test pattern as a video of `frames` frames (or, with 0, one JPEG
// picture) with a trailer of our own writer; empty on failure.
QString cameraFile(const QString& path, int width, int height, int frames, int fps, const TrailerKeys& keys);

// Registers a footage unit in the application's source-group registry under
// key, as the footage library does: its files, footage type and a project
// with the first file's defaults (written to and loaded from a project file
// in the scratch folder). Empty when the project does not load.
std::shared_ptr<SourceGroup> registerFootage(const QString& key, const QStringList& paths, int footageType,
                                             const QString& scratchFolder);

}  // namespace atelier::testing
