#include "widgets/feature_introduction_widget.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QPushButton>
#include <QRegion>

#include "widgets/feature_widget.h"

namespace atelier {
namespace {

QFont popupFont(int weight) {
  QFont font(QStringLiteral("Microsoft Yahei"));
  font.setPixelSize(12);
  font.setWeight(weight);
  return font;
}

}  // namespace

QSize IntroductionPopup::popupSize(const QString& description) {
  const QRect text = QFontMetrics(popupFont(50)).boundingRect(QRect(0, 0, 200, 500), Qt::TextWordWrap, description);
  return {240, text.height() + 100};
}

IntroductionPopup::IntroductionPopup(Feature& feature, QWidget* parent)
    : QWidget(parent), feature_(feature), got_it_(new QPushButton(this)) {
  setWindowModality(Qt::ApplicationModal);
  const QSize size = popupSize(feature.description());
  resize(size);
  const int h = size.height();
  got_it_->setText(tr("Got it"));
  got_it_->setStyleSheet(QStringLiteral("background-color: #2E2E2E;border-radius:12px;"));
  got_it_->setGeometry(152, h - 48, 72, 24);
  connect(got_it_, &QPushButton::clicked, this, [this] {
    close();
    emit closed();
  });
  // A box with a small downward arrow near its left edge.
  const QPolygon arrow({QPoint(16, h - 8), QPoint(32, h - 8), QPoint(24, h)});
  setMask(QRegion(0, 0, size.width(), h - 8).united(QRegion(arrow)));
}

QSize IntroductionPopup::sizeHint() const { return popupSize(feature_.description()); }

void IntroductionPopup::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    const QColor fill(61, 61, 61);
    painter.setPen(fill);
    painter.setBrush(fill);
    painter.drawRect(rect());
    painter.setPen(QColor(255, 255, 255, 191));
    painter.setFont(popupFont(75));
    painter.drawText(QRect(16, 16, 208, 16), feature_.title());
    painter.setPen(QColor(255, 255, 255, 140));
    painter.setFont(popupFont(50));
    painter.drawText(QRect(16, 38, 208, height() - 100), Qt::TextWordWrap, feature_.description());
  }
  QWidget::paintEvent(event);
}

FeatureIntroductionWidget::FeatureIntroductionWidget(QWidget* parent) : QWidget(parent) {
  setWindowOpacity(0.2);
  QPalette see_through = palette();
  see_through.setColor(QPalette::Window, QColor(255, 255, 255, 0));
  setPalette(see_through);
}

void FeatureIntroductionWidget::addFeature(const std::shared_ptr<Feature>& feature) {
  if (feature == nullptr) return;
  features_.append(feature);
  connect(feature.get(), &Feature::featureActived, this, &FeatureIntroductionWidget::showIntroduction);
}

void FeatureIntroductionWidget::showIntroduction(Feature& feature) {
  raise();
  show();
  if (parentWidget() != nullptr) resize(parentWidget()->size());
  delete popup_;
  popup_ = new IntroductionPopup(feature, this);
  popup_->setWindowOpacity(1);
  popup_->setObjectName(QStringLiteral("introduction_widget"));
  QPoint at;
  int width = 0;
  int height = 0;
  if (FeatureWidget* target = feature.target()) {
    at = target->mapPositionTo(parentWidget());
    width = target->widgetWidth();
    height = target->widgetHeight();
  }
  const QPoint place(at.x() + width / 2 - 24, at.y() - popup_->height() - 8);
  highlight_rect_ = QRect(QPoint(at.x() - 6, at.y() - 6), QPoint(at.x() + width + 5, at.y() + height + 5));
  update();
  popup_->move(place);
  popup_->show();
  connect(popup_, &IntroductionPopup::closed, this, &QWidget::hide);
}

void FeatureIntroductionWidget::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(rect());
    path.addRect(highlight_rect_);
    const QColor clear(255, 255, 255, 0);
    painter.setPen(clear);
    painter.setBrush(clear);
    painter.drawPath(path);
  }
  QWidget::paintEvent(event);
}

}  // namespace atelier
