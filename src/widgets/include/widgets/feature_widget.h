// Feature introductions: a control that takes part implements FeatureWidget
// (show itself and say so, and tell where it sits); a Feature is one
// introduced feature: its control, title and description, and the rule that
// introduces it once per user: the first time its control shows itself the
// feature announces featureActived, then records the title as introduced in
// "new_feature.ini" of the project root folder, so no later showing (in this
// run or another) announces it again. A title in another language is
// another key.
#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

class QWidget;

namespace atelier {

class FeatureWidget : public QObject {
  Q_OBJECT

 public:
  FeatureWidget() = default;

 signals:
  void widgetShow();

 public slots:
  // Shows the control, then emits widgetShow().
  virtual void showWidget() = 0;
  // The control's position in target's coordinates.
  virtual QPoint mapPositionTo(QWidget* target) = 0;
  // The control's position in its parent.
  virtual QPoint widgetPos() = 0;
  virtual int widgetWidth() = 0;
  virtual int widgetHeight() = 0;
};

class Feature : public QObject {
  Q_OBJECT

 public:
  // `widget` is the control's FeatureWidget (not owned); the title is also
  // the feature's key among the introductions already shown. A feature
  // introduced before does not listen to its control.
  Feature(QObject* widget, const QString& title, const QString& description);

  FeatureWidget* target() const { return target_; }
  const QString& title() const { return title_; }
  const QString& description() const { return description_; }

 signals:
  void featureActived(atelier::Feature& feature);

 private:
  // The control showed itself: announced, then recorded, unless recorded
  // already.
  void activate();

  FeatureWidget* target_;
  QString title_;
  QString description_;
};

}  // namespace atelier
