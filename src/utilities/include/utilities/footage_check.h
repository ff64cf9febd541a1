// Why a footage file or folder cannot be imported, told before the import
// counts it: a file the user may not read, an empty file, a file whose first
// bytes are not those of its kind (a text file named .corv), a photo whose
// picture does not decode whole (cut short or damaged), a folder that cannot
// be listed, a video whose sound is in a codec that cannot be decoded, a
// video whose movie box the exports refuse (its time scales, edit list or
// sample tables). Only a photo is decoded here: a video that passes may
// still fail to open later.
#pragma once

#include <QString>
#include <QStringList>

namespace atelier::util {

enum class FootageProblem {
  kNone = 0,
  kMissing,           // no such file or folder
  kUnreadable,        // no permission to read it (or list it, for a folder)
  kEmpty,             // a file of no bytes
  kNotOfItsKind,      // the first bytes are not those of its file type
  kNotOpenedType,     // a type the program does not open (a PNG, an AVI)
  kNoVideo,           // no video in it (a .wav, an .m4a, an MP4 of sound only)
  kPictureNotWhole,   // a photo whose picture does not decode whole
  kSoundNotDecodable, // a video whose sound is in a codec FFmpeg does not decode
  kPictureNotSupported, // a photo coded in a way the decoders do not read (12-bit, arithmetic coding)
  kPictureTooLarge,   // a photo claiming a picture larger than the program holds or its data codes
  kMovieBoxRefused,   // a video whose movie box every reader refuses (cor::mp4::MovieBoxCause)
};

// For a media file of the import's types (video, photo, raw) its problem;
// a file of another type that is there is kNotOpenedType; project files
// are not judged and give kNone. `detail` (when given) receives, for
// kSoundNotDecodable, the sound's codec ("mpegh_3d_audio", or its
// four-character code where FFmpeg does not know it); for the picture's
// problems, the whole-picture check's words (the decoder's message, the
// claimed size); for kMovieBoxRefused, the movie box's fault.
FootageProblem footageFileProblem(const QString& path, QString* detail = nullptr);
FootageProblem footageFolderProblem(const QString& folder);

// The cause of a refused file or folder in the words the import's box and
// the tools show; "name: cause" in the box's line. Both empty for kNone.
// `detail` is the one footageFileProblem gave.
QString footageProblemCause(FootageProblem problem, bool folder, const QString& detail = {});
QString footageRefusalLine(const QString& path, FootageProblem problem, bool folder, const QString& detail = {});

// The name filters of the types the import opens ("*.corv", "*.mp4", ...):
// the Open Files dialog's and a folder import's.
const QStringList& importNameFilters();
// The files of a folder a folder import looks at, in name order: those of
// the import's types and the other pictures, videos and sound files in it
// (which the import names as types it does not open, or as sound without
// video).
QStringList importFolderFiles(const QString& folder);

}  // namespace atelier::util
