#include "utilities/validators.h"

namespace atelier {

// A drive letter, a colon and any number of word segments.
QString FilePathValidator::folderPattern() { return QStringLiteral("[a-zA-Z]{1}:(/\\w{1,}){0,}"); }

}  // namespace atelier
