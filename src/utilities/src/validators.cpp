/*
 * Sets up the input patterns for file names, chosen by kind, and for folder paths, taken from the
 * platform's folderPattern().
 */
#include "utilities/validators.h"

namespace atelier {

namespace {

// Extensions match in lower case only. An unknown kind gives an empty pattern, with which the Qt
// validator accepts any text.
QString NamePattern(int kind) {
  switch (kind) {
    case 0: return QStringLiteral(".*\\.(jpg|dng)");
    case 1: return QStringLiteral(".*\\.(mp4|mov)");
    default: return QString();
  }
}

}  // namespace

FileNameValidator::FileNameValidator(int kind, const QString& restoreText, QObject* parent)
    : QRegularExpressionValidator(QRegularExpression(NamePattern(kind)), parent), restoreText_(restoreText) {}

FilePathValidator::FilePathValidator(const QString& restoreText, QObject* parent)
    : QRegularExpressionValidator(
          QRegularExpression(folderPattern(), QRegularExpression::UseUnicodePropertiesOption), parent),
      restoreText_(restoreText) {}

}  // namespace atelier
