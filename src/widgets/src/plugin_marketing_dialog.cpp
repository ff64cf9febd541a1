#include "widgets/plugin_marketing_dialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "app/service_hosts.h"
#include "models/network_manager.h"
#include "models/workspace_settings.h"

namespace atelier {
namespace {

QFont pointFont(int points, bool bold = false) {
  QFont font;
  font.setPointSize(points);
  if (bold) font.setWeight(75);
  return font;
}

QLabel* textLabel(QWidget* parent, const char* name, const QFont& font) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

struct Column {
  const char* layout;
  const char* pictureLabel;
  const char* picture;
  const char* captionLabel;
  const char* caption;
  int spacing;  // -1: the style's
};

constexpr Column kColumns[] = {
    {"verticalLayout_2", "stitch_image_label", ":/dialog/stitch", "stitch_label",
     QT_TRANSLATE_NOOP("PluginMarketingDialog", "Stitch"), -1},
    {"verticalLayout_3", "stabilize_image_label", ":/dialog/stabilize", "stabilize_label",
     QT_TRANSLATE_NOOP("PluginMarketingDialog", "Stabilize"), -1},
    {"verticalLayout_4", "edit_image_label", ":/dialog/edit", "edit_label",
     QT_TRANSLATE_NOOP("PluginMarketingDialog", "Edit"), 5},
};

}  // namespace

PluginMarketingDialog::PluginMarketingDialog(QWidget* parent) : QDialog(parent) {
  resize(717, 458);
  setStyleSheet(QString());
  auto* main = new QVBoxLayout(this);
  main->setObjectName(QStringLiteral("verticalLayout_5"));
  main->setSpacing(20);
  main->setContentsMargins(0, 20, 0, 0);
  QLabel* title = textLabel(this, "title_label", pointFont(30, true));
  title->setText(tr("Learn to streamline \nyour 360 edit like a pro"));
  main->addWidget(title);
  QLabel* content = textLabel(this, "content_label", pointFont(12));
  content->setWordWrap(true);
  content->setText(tr("Our free Adobe Premiere Pro plugin reads files straight off your camera and lets\n you do "
                      "everything you need in one place:"));
  main->addWidget(content);
  auto* row = new QHBoxLayout();
  row->setObjectName(QStringLiteral("horizontalLayout"));
  row->setSpacing(15);
  row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  for (const Column& c : kColumns) {
    auto* column = new QVBoxLayout();
    column->setObjectName(QString::fromLatin1(c.layout));
    if (c.spacing >= 0) column->setSpacing(c.spacing);
    column->setContentsMargins(0, 0, 0, 20);
    auto* picture = new QLabel(this);
    picture->setObjectName(QString::fromLatin1(c.pictureLabel));
    picture->setMaximumSize(200, 150);
    picture->setScaledContents(true);
    picture->setPixmap(QPixmap(QString::fromLatin1(c.picture)));
    column->addWidget(picture, 0, Qt::AlignHCenter);
    QLabel* caption = textLabel(this, c.captionLabel, pointFont(12));
    caption->setText(tr(c.caption));
    column->addWidget(caption);
    row->addLayout(column);
  }
  row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  main->addLayout(row);
  auto* bottom = new QWidget(this);
  bottom->setObjectName(QStringLiteral("plugin_marketing_dialog_bottom_container"));
  bottom->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  bottom->setStyleSheet(QString());
  auto* bottomLayout = new QVBoxLayout(bottom);
  bottomLayout->setObjectName(QStringLiteral("bottomLayout"));
  bottomLayout->setContentsMargins(0, 15, 0, 15);
  ok_ = new QPushButton(bottom);
  ok_->setObjectName(QStringLiteral("plugin_marketing_dialog_ok"));
  ok_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  ok_->setFont(pointFont(10));
  ok_->setCursor(Qt::PointingHandCursor);
  ok_->setText(tr("Got it"));
  bottomLayout->addWidget(ok_, 0, Qt::AlignHCenter);
  dont_remind_ = new QCheckBox(bottom);
  dont_remind_->setObjectName(QStringLiteral("dont_remind_button"));
  dont_remind_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  dont_remind_->setFont(pointFont(10));
  dont_remind_->setText(tr("Don't remind me again"));
  bottomLayout->addWidget(dont_remind_, 0, Qt::AlignHCenter);
  main->addWidget(bottom, 0, Qt::AlignBottom);
  setWindowTitle(tr("Adobe Premiere Pro Plugin"));
  setObjectName(QStringLiteral("plugin_marketing_dialog"));
  connect(ok_, &QPushButton::clicked, this, &PluginMarketingDialog::onOkClicked);
  connect(dont_remind_, &QCheckBox::toggled, this, &PluginMarketingDialog::onDontRemindChecked);
}

QUrl PluginMarketingDialog::coursePage(const QString& language) {
  const bool chinese = language == QLatin1String("zh_CN") || language == QLatin1String("zh_TW");
  // The support site's host is a setting of the build; without one there
  // is no page to open.
  QUrl url = NetworkManager::httpsHostUrl(supportHost());
  if (url.isEmpty()) return url;
  url.setPath(QStringLiteral("/support/supportcourse"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("post_id"), QStringLiteral("17067"));
  query.addQueryItem(QStringLiteral("locale"), chinese ? QStringLiteral("zh-cn") : QStringLiteral("en-us"));
  url.setQuery(query);
  return url;
}

void PluginMarketingDialog::onOkClicked() {
  // A page the desktop cannot open is ignored; with no support site
  // configured nothing opens.
  const QUrl page = coursePage(WorkspaceSettings::instance().language());
  if (!page.isEmpty()) QDesktopServices::openUrl(page);
  accept();
}

void PluginMarketingDialog::onDontRemindChecked(bool checked) {
  WorkspaceSettings::instance().setShowPluginMarketingDialog(!checked);
}

}  // namespace atelier
