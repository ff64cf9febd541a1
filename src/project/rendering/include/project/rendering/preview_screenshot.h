// Saving a captured preview picture: the renderer's RGBA frame written to the
// file named when the picture was asked for (each request carries its own
// name, so a second request never renames the first picture), at quality
// 100 in the format of the file's suffix; a 2:1 picture of the
// equirectangular view (pano view mode 4) also gets the panorama metadata.
// The file appears whole: it is written under a hidden name beside it and
// renamed when complete.
//
// Every save ends with a word to whoever asked: the process's one
// PreviewScreenShots object announces each result (the path, whether the
// picture was saved, and why not), so that the window reports what the
// writer did rather than what it finds on disk (an older file of the name
// stays where the new one could not be written).
#pragma once

#include <QObject>
#include <QString>

#include <memory>

struct AVFrame;

namespace atelier {

class PreviewScreenShots : public QObject {
  Q_OBJECT

 public:
  static PreviewScreenShots& instance();

  // Announces the end of a save, or a request that saves nothing (a
  // failure with its cause, also logged as an error).
  void report(const QString& path, bool saved, const QString& cause);

 signals:
  // From the thread that saved (a render thread): connect queued. The
  // cause is empty for a saved picture.
  void finished(QString path, bool saved, QString cause);
};

// False (with "Failed to save screen shot: ", the path and the cause, an
// error line) when the frame is missing or empty or the file cannot be
// written. Each call's result is announced through PreviewScreenShots.
// `errorLevel` is kept for older callers: every failure is an error line.
bool savePreviewScreenShot(const std::shared_ptr<AVFrame>& frame, const QString& path, int panoViewMode,
                           bool errorLevel = false);

}  // namespace atelier
