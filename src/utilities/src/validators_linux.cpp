#include "utilities/validators.h"

namespace atelier {

// "/" and at least one segment of any characters but "/", backslash and
// control characters (blanks and letters of any script included); a closing
// "/" too.
QString FilePathValidator::folderPattern() { return QStringLiteral("(/[^/\\\\\\p{Cc}]+)+/?"); }

}  // namespace atelier
