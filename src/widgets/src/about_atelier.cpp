// The About box: its form in code, then the build stamp fixed at build time.
#include "widgets/about_atelier.h"

#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "atelier_revision.h"

#ifndef ATELIER_BUILD_NUMBER
// Takes effect only if neither atelier_revision.h nor the compiler's command line has defined the
// macro, so it must stay below that include.
#define ATELIER_BUILD_NUMBER 0
#endif
#ifndef ATELIER_SOURCE_REVISION
// Has to be a quoted literal, because the constructor passes the macro through QStringLiteral,
// which accepts nothing else.
#define ATELIER_SOURCE_REVISION "0000000000000000000000000000000000000000"
#endif

namespace atelier {
namespace {

// The parent owns the label. Labels stack from top to bottom in the order of the calls, whatever
// order their texts are set in later.
QLabel* centredLabel(QWidget* parent, QVBoxLayout* layout, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  return label;
}

}  // namespace

// The two-string arg() fills %1 and %2 in one pass and leaves %3 for the number: "Mar  4 2020",
// "10:15:00" and 7 give "Build at: Mar  4 2020 10:15:00(Build 7)".
QString AboutAtelier::buildStampText(const QString& date, const QString& time, int buildNumber) {
  return QStringLiteral("Build at: %1 %2(Build %3)").arg(date, time).arg(buildNumber);
}

AboutAtelier::AboutAtelier(QWidget* parent) : QDialog(parent) {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("aboutAtelier"));
  setWindowModality(Qt::ApplicationModal);
  resize(420, 260);
  QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // A newly made policy has this flag off, so the dialog's current value is carried over before
  // the policy is replaced.
  policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
  setSizePolicy(policy);
  setStyleSheet(QStringLiteral("background: rgb(67,68,69);\ncolor: rgb(231,231,231);"));
  auto* layout = new QVBoxLayout(this);
  layout->setObjectName(QStringLiteral("verticalLayout"));
  QLabel* logo = centredLabel(this, layout, "label");
  logo->setPixmap(QPixmap(QStringLiteral(":/app/logo")));
  QLabel* product = centredLabel(this, layout, "product_application_label");
  QFont font(QStringLiteral("Adobe Arabic"));
  font.setPointSize(18);
  product->setFont(font);
  QLabel* version = centredLabel(this, layout, "versionLabel");
  version->setScaledContents(true);
  QLabel* buildTime = centredLabel(this, layout, "buildTimeLabel");
  buildTime->setScaledContents(true);
  QLabel* commit = centredLabel(this, layout, "commitLabel");
  commit->setScaledContents(true);
  QLabel* copyright = centredLabel(this, layout, "copyright_label");
  copyright->setLayoutDirection(Qt::LeftToRight);
  setWindowTitle(tr("About"));

  version->setText(QStringLiteral("Version: 3.5.1"));
  product->setText(QStringLiteral("Corvana Atelier 2020"));
  copyright->setText(QStringLiteral("Copyright \u00A9 2020 Corvana. All rights reserved."));
  commit->setText(QStringLiteral("Commit: ") + QStringLiteral(ATELIER_SOURCE_REVISION));
  // __DATE__ and __TIME__ are fixed when this source file is compiled, so rebuilding only other
  // files leaves the stamp as it was.
  buildTime->setText(buildStampText(QStringLiteral(__DATE__), QStringLiteral(__TIME__), ATELIER_BUILD_NUMBER));
}

}  // namespace atelier
