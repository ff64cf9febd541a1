/*
 * Registers PreviewFilePath and its QVector with Qt's meta-type system, under their own names.
 */
#include "models/preview_file_path.h"

namespace atelier {

void registerPreviewFilePathTypes() {
  qRegisterMetaType<PreviewFilePath>("PreviewFilePath");
  qRegisterMetaType<QVector<PreviewFilePath>>("QVector<PreviewFilePath>");
}

}  // namespace atelier
