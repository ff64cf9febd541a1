// Reads the previewed file's camera metadata again after the lens
// combination changed (the selfie flag swaps the lenses' roles): a fresh
// asset with the new flag gives the offset, which the metadata stores (its
// listeners hear of it), and the file's stabiliser is built anew. The work
// runs on a thread of the reloader's own, which ends after the reload.
#pragma once

#include <QObject>
#include <QThread>
#include <functional>

#include "models/preview_file_path.h"

namespace atelier {

class MetadataReloaderObject : public QObject {
  Q_OBJECT

 public:
  using CurrentPreview = std::function<PreviewFilePath()>;
  // current gives the request being previewed (an empty name: nothing).
  MetadataReloaderObject(int isSelfie, CurrentPreview current);

 public slots:
  void reloadMetadata();

 signals:
  void reloadFinished();
  void reloadStarted();

 private:
  int isSelfie_;
  CurrentPreview current_;
};

class MetadataReloaderThread : public QObject {
  Q_OBJECT

 public:
  // The application's current preview.
  MetadataReloaderThread(int isSelfie, QObject* parent = nullptr);
  MetadataReloaderThread(int isSelfie, MetadataReloaderObject::CurrentPreview current, QObject* parent = nullptr);
  ~MetadataReloaderThread() override;

  void start();
  bool isRunning() const { return thread_.isRunning(); }

 signals:
  void reloadFinished();
  void reloadStarted();

 private:
  QThread thread_;
  MetadataReloaderObject* worker_;
};

}  // namespace atelier
