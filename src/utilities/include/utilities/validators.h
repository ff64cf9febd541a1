// What the export dialogs accept as an output file name and an output
// folder; when editing ends on text that is not acceptable, the text the
// validator was given comes back.
#pragma once

#include <QRegularExpressionValidator>
#include <QString>

namespace atelier {

class FileNameValidator : public QRegularExpressionValidator {
  Q_OBJECT
 public:
  // Kind 0 a photo name (".jpg" or ".dng"), 1 a video name (".mp4" or
  // ".mov"), lower case; any other kind accepts any text.
  FileNameValidator(int kind, const QString& restoreText, QObject* parent = nullptr);
  void setRestoreText(const QString& text) { restoreText_ = text; }
  void fixup(QString& input) const override { input = restoreText_; }

 private:
  QString restoreText_;
};

class FilePathValidator : public QRegularExpressionValidator {
  Q_OBJECT
 public:
  FilePathValidator(const QString& restoreText, QObject* parent = nullptr);
  void setRestoreText(const QString& text) { restoreText_ = text; }
  void fixup(QString& input) const override { input = restoreText_; }
  // The platform's folder form: on Linux a root and "/"-separated segments
  // of any characters but "/", backslash and control characters (a path is
  // taken as typed: blanks, hyphens, dots, letters of any script), a closing
  // "/" allowed; on Windows a drive and word segments.
  static QString folderPattern();

 private:
  QString restoreText_;
};

}  // namespace atelier
