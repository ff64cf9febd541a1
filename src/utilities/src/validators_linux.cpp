#include "utilities/validators.h"

namespace atelier {

// "/" and at least one word segment.
QString FilePathValidator::folderPattern() { return QStringLiteral("(/\\w{1,}){1,}"); }

}  // namespace atelier
