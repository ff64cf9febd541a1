// atelier::AboutAtelier: the modal About box: logo, product name, version,
// build stamp, source revision and copyright line on a dark background. The
// main window builds it on the stack, runs it with exec and drops it. GUI
// thread only.
#pragma once

#include <QDialog>
#include <QString>

namespace atelier {

class AboutAtelier : public QDialog {
  Q_OBJECT

 public:
  explicit AboutAtelier(QWidget* parent = nullptr);

  // "Build at: <date> <time>(Build <number>)".
  static QString buildStampText(const QString& date, const QString& time, int buildNumber);
};

}  // namespace atelier
