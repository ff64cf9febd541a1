// A picture written to a file of its writer's own beside its destination
// (knife::AsideFile: a name of its own, shortened where the destination's
// is long; a killed writer's file removed by the next writer), flushed to
// the disk and checked whole before the caller renames it over the
// destination, so a full disk or a failing device never puts a cut picture
// in place.
#pragma once

#include <QByteArray>
#include <QString>

class QImage;

namespace knife {
class AsideFile;
}

namespace atelier {

// Encodes `image` in `format` (a Qt image format name, "JPG" where empty) at
// `quality` into a new aside file of `destPath` held by `aside`. False, with
// `reason` the file system's or the encoder's reason and the aside file
// removed, when any step fails; the caller commits `aside` when true.
bool writeImageAside(const QImage& image, const QString& destPath, const QByteArray& format, int quality,
                     knife::AsideFile& aside, QString& reason);

}  // namespace atelier
