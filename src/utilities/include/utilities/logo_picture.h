// A logo or watermark picture the user chose, read for a preview as every
// photo road reads a picture: a JPEG only when the whole-picture check
// passes it (a hostile one would otherwise take gigabytes or minutes in
// Qt's reader), any picture whose header claims more pixels than the check
// allows refused before it is decoded.
#pragma once

#include <QImage>
#include <QString>

namespace atelier::util {

// The picture at `path` (a file, or one of the program's resources),
// scaled to fit `side` x `side` when `side` > 0 (a JPEG is then decoded at
// the decoder's reduction). A null image, with the file and the cause in
// `why` (when given), when it is refused or does not read.
QImage readLogoPicture(const QString& path, int side, QString* why = nullptr);

}  // namespace atelier::util
