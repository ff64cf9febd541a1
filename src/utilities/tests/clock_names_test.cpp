// Names the program makes from the clock (a snapshot's proposed name, an
// auto-framing clip's name, the log and crash files) under a locale whose
// digits are another script's: this program runs under an Arabic system
// locale (LC_ALL and LANG ar_EG.UTF-8), where Qt's own texts of numbers use
// the Arabic-Indic digits; the names keep ASCII digits, as the dates inside
// the files do.
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "utilities/path_resolver.h"

namespace atelier {
namespace {

using util::PathResolver;

TEST(ClockNames, AreWrittenInAsciiDigitsUnderAnArabicLocale) {
  // The environment took: the system locale writes its own digits.
  ASSERT_EQ(QLocale::system().language(), QLocale::Arabic);
  ASSERT_NE(QLocale::system().toString(7), QStringLiteral("7"));
  const QString year = QString::number(QDate::currentDate().year());
  struct Row {
    const char* what;
    QString name;
    const char* form;  // ASCII digits only ([0-9]: \d takes any script's)
  };
  const Row rows[] = {
      {"the snapshot's proposed name", QFileInfo(PathResolver::getScreenshotFilePath("/in/VID_1.mp4", ".jpg")).fileName(),
       R"(^VID_1_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}_screenshot\.jpg$)"},
      {"an auto-framing clip's name", PathResolver::getClipNames("trip", 1).value(0), R"(^trip_[0-9]{14}_clip1$)"},
      {"the log file", QFileInfo(PathResolver::getLogFilePath()).fileName(), R"(^[0-9]{4}_[0-9]{2}_[0-9]{2}\.log$)"},
      {"a crash file", QFileInfo(PathResolver::getCrashFilePath()).fileName(),
       R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\.crash$)"},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(QRegularExpression(row.form).match(row.name).hasMatch()) << row.what << ": " << row.name.toStdString();
    EXPECT_TRUE(row.name.contains(year)) << row.what << ": " << row.name.toStdString();
  }
}

}  // namespace
}  // namespace atelier
