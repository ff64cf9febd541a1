// CircleLabel: a round, selectable picture with a ring (clip thumbnails use
// radius 30, logo cells 31). The ring is accent yellow while selected, dark
// grey while hovered and mid grey otherwise; without a picture the circle is
// a black disc. A left press selects the label and reports its data; only the
// owner deselects it.
#pragma once

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVariant>

namespace atelier {

class CircleLabel : public QLabel {
  Q_OBJECT

 public:
  explicit CircleLabel(int radius, QWidget* parent = nullptr);

  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  // An unselectable label only displays: presses are ignored.
  void setSelectable(bool selectable) { selectable_ = selectable; }
  bool isSelectable() const { return selectable_; }
  void setData(const QVariant& data) { data_ = data; }
  QVariant data() const { return data_; }
  // An empty path, a file that does not load and a null image are ignored.
  // The picture is scaled into the circle's square, keeping its aspect.
  void setImage(const QString& path);
  void setImage(const QImage& image);
  const QPixmap& image() const { return image_; }

 signals:
  void selectdStateChanged(QVariant data);
  void doubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int radius_;
  int diameter_;
  bool selected_ = false;
  bool selectable_ = true;
  bool hovered_ = false;
  QVariant data_;
  QPixmap image_;
  // Each new picture is drawn over what the earlier ones left here.
  QPixmap canvas_;
};

}  // namespace atelier
