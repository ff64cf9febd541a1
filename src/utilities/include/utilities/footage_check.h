// Why a footage file or folder cannot be imported, told before the import
// counts it: a file the user may not read, an empty file, a file whose first
// bytes are not those of its kind (a text file named .corv), a folder that
// cannot be listed. Nothing here decodes the file: a file that passes may
// still fail to open later.
#pragma once

#include <QString>

namespace atelier::util {

enum class FootageProblem {
  kNone = 0,
  kMissing,           // no such file or folder
  kUnreadable,        // no permission to read it (or list it, for a folder)
  kEmpty,             // a file of no bytes
  kNotOfItsKind,      // the first bytes are not those of its file type
};

// For a media file of the import's types (video, photo, raw); other paths
// (project files, unknown types) are not judged and give kNone.
FootageProblem footageFileProblem(const QString& path);
FootageProblem footageFolderProblem(const QString& folder);

}  // namespace atelier::util
