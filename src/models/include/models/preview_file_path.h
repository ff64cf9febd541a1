// PreviewFilePath: what the player is asked to show: a whole footage unit, a
// merged photo group or one auto-framed clip of a video. A plain value that
// travels through Qt signals, alone and as a QVector.
//
// The preview kinds of the program are two enumerations, both here:
// PreviewFilePath::type, by which the canvas picks its previewer, and the
// application's current PlayerPreviewType.
#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

namespace atelier {

// PreviewFilePath::type.
namespace PreviewKind {
constexpr int kFile = 0;         // a file or project as a whole
constexpr int kPhotoGroup = 1;   // a merged photo group
constexpr int kFarsightClip = 2; // one auto-framed clip
}  // namespace PreviewKind

// The application's current preview type.
namespace PlayerPreviewType {
constexpr int kSingleFile = 0;      // a whole file
constexpr int kPhotoGroup = 1;      // a merged photo group
constexpr int kPhotoGroupItem = 2;  // one member of a photo group
constexpr int kFarsightClip = 3;    // one auto-framed clip
}  // namespace PlayerPreviewType

}  // namespace atelier

struct PreviewFilePath {
  QStringList paths;  // the files of the footage
  QString name;       // the key of the footage unit; for a single file its path
  int64_t startMs = 0;
  int64_t endMs = 0;
  int64_t clipId = 0;
  int type = atelier::PreviewKind::kFile;

  QString firstPath() const { return paths.isEmpty() ? QString() : paths.first(); }
  // The same request: name, clip, times and type; the path lists are not
  // compared.
  bool operator==(const PreviewFilePath& other) const {
    return name == other.name && clipId == other.clipId && startMs == other.startMs && endMs == other.endMs &&
           type == other.type;
  }
  bool operator!=(const PreviewFilePath& other) const { return !(*this == other); }
};

Q_DECLARE_METATYPE(PreviewFilePath)
Q_DECLARE_METATYPE(QVector<PreviewFilePath>)

namespace atelier {
// Registers "PreviewFilePath" and "QVector<PreviewFilePath>" for queued
// connections; safe to call more than once.
void registerPreviewFilePathTypes();
}  // namespace atelier
