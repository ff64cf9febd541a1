#include "utilities/footage_check.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include "av_toolbox/mp4_movie.h"
#include "av_toolbox/sound_codec.h"
#include "llog/llog.h"
#include "rir/dng.h"
#include "rir/jpeg_whole.h"
#include "utilities/path_resolver.h"

namespace atelier::util {

namespace {

// The box types an ISO media file (MP4, MOV and the camera's video
// container) may begin with.
bool startsLikeIsoMedia(const QByteArray& head) {
  return cor::mp4::StartsLikeIsoMedia(reinterpret_cast<const uint8_t*>(head.constData()),
                                      static_cast<size_t>(head.size()));
}

// Whether an ISO media file's movie box holds a video track (a handler of
// type "vide"), and why every reader refuses it (empty where none does);
// true and no cause when no movie box can be read (a damaged or cut file is
// judged when it is opened).
bool holdsVideoTrack(const QString& path, std::string* refusal) {
  cor::mp4::Movie movie;
  if (!cor::mp4::ReadMovie(QFile::encodeName(path).toStdString(), &movie, nullptr)) return true;
  *refusal = cor::mp4::MovieBoxCause(movie);
  return cor::mp4::VideoTrack(movie) != nullptr;
}

bool startsLikeJpeg(const QByteArray& head) {
  return head.size() >= 3 && uchar(head[0]) == 0xFF && uchar(head[1]) == 0xD8 && uchar(head[2]) == 0xFF;
}

// DNG is TIFF: "II*\0" or "MM\0*".
bool startsLikeTiff(const QByteArray& head) {
  return head.size() >= 4 && (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)));
}

}  // namespace

FootageProblem footageFileProblem(const QString& path, QString* detail) {
  const int type = PathResolver::getFileMediaType(path);
  if (type == PathResolver::kProjectFile) return FootageProblem::kNone;
  const QFileInfo info(path);
  if (!info.exists()) return FootageProblem::kMissing;
  if (type != PathResolver::kVideo && type != PathResolver::kImage) {
    // A name of sound (.ogg, .wav) tells no video only where none is in it:
    // a video in a type the program does not open (Theora in Ogg) is
    // refused as that type.
    const QString mime = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    const bool sound = mime.startsWith(QLatin1String("audio/")) && !cor::HoldsVideoStream(QFile::encodeName(path).toStdString());
    return sound ? FootageProblem::kNoVideo : FootageProblem::kNotOpenedType;
  }
  QFile file(path);
  if (!info.isReadable() || !file.open(QIODevice::ReadOnly)) return FootageProblem::kUnreadable;
  if (file.size() == 0) return FootageProblem::kEmpty;
  const QByteArray head = file.read(16);
  bool ofItsKind;
  // A camera's static time-lapse is a motion-JPEG stream with the camera's
  // trailer behind it.
  if (type == PathResolver::kVideo)
    ofItsKind = startsLikeIsoMedia(head) || startsLikeJpeg(head);
  else if (path.endsWith(QStringLiteral(".dng"), Qt::CaseInsensitive))
    ofItsKind = startsLikeTiff(head);
  else
    ofItsKind = startsLikeJpeg(head);
  if (!ofItsKind) return FootageProblem::kNotOfItsKind;
  // A recorder's or phone's sound beside its videos, named .mp4 or .mov.
  std::string refusal;
  if (type == PathResolver::kVideo && startsLikeIsoMedia(head) && !holdsVideoTrack(path, &refusal))
    return FootageProblem::kNoVideo;
  // A movie box the exports refuse (a time scale FFmpeg cannot take, an
  // edit list that runs far past its media, sample tables that disagree) is
  // refused here with its cause, not listed and refused later without one.
  if (!refusal.empty()) {
    LLOG(ERROR) << "footage refused: " << path.toLocal8Bit().toStdString() << ": " << refusal;
    if (detail) *detail = QString::fromStdString(refusal);
    return FootageProblem::kMovieBoxRefused;
  }
  // Sound another maker's tool wrote in a codec FFmpeg has no decoder for:
  // the preview could not play it, nor an export convert it.
  if (type == PathResolver::kVideo && startsLikeIsoMedia(head)) {
    const std::string codec = cor::UndecodableSoundCodec(path.toLocal8Bit().toStdString());
    if (!codec.empty()) {
      if (detail) *detail = QString::fromStdString(codec);
      return FootageProblem::kSoundNotDecodable;
    }
  }
  // A camera photo cut short (half copied from a card) or damaged decodes
  // with grey where its data is missing, the decoder only warning: every
  // road would show or export that picture. One coded in a way the decoders
  // do not read, or claiming a picture larger than the program holds, is
  // refused for that, with the decoder's words or the claimed size.
  // A DNG is judged as its one reader (and `cor_dng info`) judges it: a
  // file cut short names the tag whose data lies past its end.
  if (type == PathResolver::kImage && startsLikeTiff(head)) {
    file.close();
    rir::Dng dng;
    if (dng.Read(path.toLocal8Bit().toStdString()) != 0) {
      LLOG(ERROR) << "footage refused: " << path.toLocal8Bit().toStdString() << ": " << dng.GetReadError();
      if (detail) *detail = QString::fromStdString(dng.GetReadError());
      return FootageProblem::kPictureNotWhole;
    }
  }
  if (type == PathResolver::kImage && startsLikeJpeg(head)) {
    file.seek(0);
    const QByteArray bytes = file.readAll();
    std::string why;
    const rir::JpegVerdict verdict =
        rir::JudgeJpeg(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size()), &why);
    if (verdict != rir::JpegVerdict::kWhole) {
      LLOG(ERROR) << "footage refused: " << path.toLocal8Bit().toStdString() << ": " << why;
      if (detail) *detail = QString::fromStdString(why);
      if (verdict == rir::JpegVerdict::kUnsupported) return FootageProblem::kPictureNotSupported;
      if (verdict == rir::JpegVerdict::kTooLarge) return FootageProblem::kPictureTooLarge;
      return FootageProblem::kPictureNotWhole;
    }
  }
  return FootageProblem::kNone;
}

FootageProblem footageFolderProblem(const QString& folder) {
  const QFileInfo info(folder);
  if (!info.isDir()) return FootageProblem::kMissing;
  // Listing needs read permission; opening its files needs search permission.
  if (!info.isReadable() || !info.isExecutable() || !QDir(folder).isReadable()) return FootageProblem::kUnreadable;
  return FootageProblem::kNone;
}

QString footageProblemCause(FootageProblem problem, bool folder, const QString& detail) {
  // The words are the window's (its translation context).
  const auto tr = [](const char* text) { return QCoreApplication::translate("atelier::CorvanaAtelier", text); };
  QString cause;
  switch (problem) {
    case FootageProblem::kNone: return {};
    case FootageProblem::kMissing:
      cause = folder ? tr("the folder is not there (moved, renamed or deleted)")
                     : tr("the file is not there (moved, renamed or deleted)");
      break;
    case FootageProblem::kUnreadable:
      cause = folder ? tr("no permission to open the folder") : tr("no permission to read the file");
      break;
    case FootageProblem::kEmpty: cause = tr("the file is empty"); break;
    case FootageProblem::kNotOfItsKind: cause = tr("the file is damaged or is not a media file of its type"); break;
    case FootageProblem::kNotOpenedType: cause = tr("not a type this program opens"); break;
    case FootageProblem::kNoVideo: cause = tr("the file holds no video"); break;
    case FootageProblem::kPictureNotWhole:
      cause = detail.isEmpty() ? tr("the picture is cut short or damaged")
                               : tr("the picture is cut short or damaged (%1)").arg(detail);
      break;
    case FootageProblem::kSoundNotDecodable:
      cause = tr("the sound is in a codec that cannot be decoded (%1)").arg(detail);
      break;
    case FootageProblem::kPictureNotSupported:
      cause = tr("the picture is coded in a way this program does not read (%1)").arg(detail);
      break;
    case FootageProblem::kPictureTooLarge: cause = tr("the picture is too large to decode (%1)").arg(detail); break;
    case FootageProblem::kMovieBoxRefused:
      cause = tr("the file's index cannot be read as its media: %1").arg(detail);
      break;
  }
  return cause;
}

QString footageRefusalLine(const QString& path, FootageProblem problem, bool folder, const QString& detail) {
  const QString cause = footageProblemCause(problem, folder, detail);
  return cause.isEmpty() ? QString() : QFileInfo(path).fileName() + ": " + cause;
}

const QStringList& importNameFilters() {
  static const QStringList filters{"*.corv", "*.mp4", "*.mov", "*.corp", "*.jpg", "*.dng"};
  return filters;
}

QStringList importFolderFiles(const QString& folder) {
  const QDir dir(folder);
  const QStringList opened = PathResolver::listFiles(folder, importNameFilters());
  QStringList files;
  const QMimeDatabase mimes;
  for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
    if (opened.contains(name)) {
      files << name;
      continue;
    }
    const QString mime = mimes.mimeTypeForFile(dir.filePath(name), QMimeDatabase::MatchExtension).name();
    if (mime.startsWith(QLatin1String("image/")) || mime.startsWith(QLatin1String("video/")) ||
        mime.startsWith(QLatin1String("audio/")))
      files << name;
  }
  return files;
}

}  // namespace atelier::util
