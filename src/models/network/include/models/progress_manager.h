// atelier::ProgressManager: the progress of the exports in the export task
// list, by destination path, and their average. GUI thread only.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace atelier {

class ProgressManager : public QObject {
  Q_OBJECT

 public:
  explicit ProgressManager(QObject* parent = nullptr) : QObject(parent) {}

  // An empty path is ignored; a new path is listed as active; the progress
  // (the finished fraction, 0 to 1) is stored, an inactive entry staying
  // inactive.
  void setProgress(const QString& path, double progress);
  // A listed path becomes inactive (its entry stays); others are ignored.
  void setInactive(const QString& path);
  // The mean progress of the active entries; 0 when none is active.
  double averageProgress() const;

 private:
  struct Entry {
    bool active = true;
    double progress = 0.0;
  };
  QHash<QString, Entry> entries_;
};

}  // namespace atelier
