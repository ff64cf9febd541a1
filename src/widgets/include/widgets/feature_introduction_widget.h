// atelier::FeatureIntroductionWidget: the see-through cover that the main
// window lays over itself to introduce a feature: a dark callout
// (atelier::IntroductionPopup: the feature's name, its description and
// "Got it") with its arrow over the feature's control, and a hole in the
// cover around the control. It keeps every registered feature alive and
// shows a feature's callout when the feature says it was activated; the
// cover hides again when the callout is closed. GUI thread only.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <memory>

class QPushButton;

namespace atelier {

class Feature;

class IntroductionPopup : public QWidget {
  Q_OBJECT

 public:
  IntroductionPopup(Feature& feature, QWidget* parent);

  QSize sizeHint() const override;
  QPushButton* gotItButton() const { return got_it_; }
  // 240 x (the description's height at 12 pixels, wrapped at 200, + 100).
  static QSize popupSize(const QString& description);

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Feature& feature_;
  QPushButton* got_it_;
};

class FeatureIntroductionWidget : public QWidget {
  Q_OBJECT

 public:
  explicit FeatureIntroductionWidget(QWidget* parent = nullptr);

  void addFeature(const std::shared_ptr<Feature>& feature);
  const QList<std::shared_ptr<Feature>>& features() const { return features_; }
  IntroductionPopup* popup() const { return popup_; }
  QRect highlightRect() const { return highlight_rect_; }

 public slots:
  void showIntroduction(atelier::Feature& feature);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<std::shared_ptr<Feature>> features_;
  IntroductionPopup* popup_ = nullptr;
  QRect highlight_rect_;
};

}  // namespace atelier
