// The footage panel tests' library: a folder made once per test program by
// our sample writer, the synthetic camera and ffmpeg (a lens pair, a long
// camera video, a synthetic camera file, an HDR bracket, an interval group
// and a JPEG), loaded by the real footage loader into the application's
// registry; helpers that answer message boxes and catch toasts.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <vector>

class QWidget;

namespace atelier {
class SourceGroup;
}

namespace footage_testing {

struct Library {
  QString folder;
  // In the loader's order.
  QVector<std::shared_ptr<atelier::SourceGroup>> groups;
  QString lensPair, longVideo, synthCamera, hdr, interval, jpeg;  // source paths
  std::shared_ptr<atelier::SourceGroup> group(const QString& path) const;
  int row(const QString& path) const;
};

// Made on the first call (a failure is reported by empty groups).
const Library& library();
// Registers every group of the library in the application's registry again
// (removals drop them) and resets the application's preview and filter.
void resetApplication();

// Presses the button of the next modal message box when it shows.
void answerNextMessageBox(int standardButton);

// Collects the toasts posted to the application's main window.
class ToastCatcher : public QObject {
 public:
  explicit ToastCatcher(QWidget* window);
  ~ToastCatcher() override;
  QStringList texts;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
};

}  // namespace footage_testing
