// atelier::ProjectionTypeDock: how the two eye images of stereo footage are
// laid out (side by side or stacked, left or right eye first, VR180 or
// VR360); the project's `projection` field holds the layout key.
#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class ComboBox;
class QGroupBox;

namespace atelier {

class ProjectionTypeDock : public QWidget {
  Q_OBJECT

 public:
  explicit ProjectionTypeDock(QWidget* parent = nullptr);
  void updateForFile(bool enabled, const QString& path);
  ComboBox* layoutBox() const { return box_; }

 signals:
  void projectionTypeChanged();

 public slots:
  void onCurrentProjectionTypeChanged(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ComboBox* box_;
  QGroupBox* group_;
  int current_ = 0;
  QMap<int, QString> names_;
};

}  // namespace atelier
