#include "utilities/footage_check.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

#include "utilities/path_resolver.h"

namespace atelier::util {

namespace {

// The box types an ISO media file (MP4, MOV and the camera's video
// container) may begin with.
bool startsLikeIsoMedia(const QByteArray& head) {
  if (head.size() < 8) return false;
  static constexpr std::array<const char*, 9> kFirstBoxes = {"ftyp", "moov", "mdat", "free", "skip",
                                                             "wide", "pnot", "uuid", "styp"};
  const QByteArray type = head.mid(4, 4);
  for (const char* box : kFirstBoxes)
    if (type == box) return true;
  return false;
}

bool startsLikeJpeg(const QByteArray& head) {
  return head.size() >= 3 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8 && uchar(head[2]) == 0xFF;
}

// DNG is TIFF: "II*\0" or "MM\0*".
bool startsLikeTiff(const QByteArray& head) {
  return head.size() >= 4 && (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)));
}

}  // namespace

FootageProblem footageFileProblem(const QString& path) {
  const int type = PathResolver::getFileMediaType(path);
  if (type != PathResolver::kVideo && type != PathResolver::kImage) return FootageProblem::kNone;
  const QFileInfo info(path);
  if (!info.exists()) return FootageProblem::kMissing;
  QFile file(path);
  if (!info.isReadable() || !file.open(QIODevice::ReadOnly)) return FootageProblem::kUnreadable;
  if (file.size() == 0) return FootageProblem::kEmpty;
  const QByteArray head = file.read(16);
  bool ofItsKind;
  if (type == PathResolver::kVideo)
    ofItsKind = startsLikeIsoMedia(head);
  else if (path.endsWith(QStringLiteral(".dng"), Qt::CaseInsensitive))
    ofItsKind = startsLikeTiff(head);
  else
    ofItsKind = startsLikeJpeg(head);
  return ofItsKind ? FootageProblem::kNone : FootageProblem::kNotOfItsKind;
}

FootageProblem footageFolderProblem(const QString& folder) {
  const QFileInfo info(folder);
  if (!info.isDir()) return FootageProblem::kMissing;
  // Listing needs read permission; opening its files needs search permission.
  if (!info.isReadable() || !info.isExecutable() || !QDir(folder).isReadable()) return FootageProblem::kUnreadable;
  return FootageProblem::kNone;
}

}  // namespace atelier::util
