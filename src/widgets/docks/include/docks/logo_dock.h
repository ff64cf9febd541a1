// atelier::LogoDock: the logo painted onto panoramic footage (none, a
// built-in logo or an image of the user's), its size and its location, as a
// grid of circular thumbnails (atelier::LogoCell). The choices are workspace
// settings written at once; nothing goes into the project.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

// These declarations have to stay outside the namespace. Inside it, ComboBox would name a new type
// atelier::ComboBox, and the pointers below would no longer match the widget class. CircleLabel is
// the opposite case and is declared within atelier.
class ComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace atelier {

class CircleLabel;

class LogoCell : public QWidget {
  Q_OBJECT

 public:
  LogoCell(const QString& imagePath, const QString& caption, QWidget* parent = nullptr);
  void setCaption(const QString& caption);
  QString caption() const { return caption_; }
  const QString& imagePath() const { return image_path_; }
  int cellId() const { return cell_id_; }
  void setSelected(bool selected);
  // LogoCell has no selected flag among its fields, so setSelected() and this reader have to agree
  // on state kept elsewhere.
  bool isSelected() const;
  void setRemovable(bool removable) { removable_ = removable; }
  bool isRemovable() const { return removable_; }
  CircleLabel* thumbnail() const { return thumbnail_; }

 signals:
  // The spelling is part of the interface: a connection has to use it as it stands, and a rename
  // must reach each of them at once. The QVariant is untyped, so sender and receiver must agree on
  // what it holds.
  void selectdStateChanged(QVariant data);

 private:
  QString image_path_;
  QString caption_;
  CircleLabel* thumbnail_;
  QLabel* caption_label_;
  bool removable_ = false;
  int cell_id_;
};

class LogoDock : public QWidget {
  Q_OBJECT

 public:
  explicit LogoDock(QWidget* parent = nullptr);
  void updateForFile(bool enabled, const QString& path);
  void setLogoControlsEnabled(bool enable);

  // Hands out the dock's own list by reference. Code that adds or removes cells while walking it
  // should walk a copy, which Qt's implicit sharing makes cheap.
  const QList<LogoCell*>& cells() const { return cells_; }
  LogoCell* selectedCell() const { return selected_; }
  QSlider* sizeSlider() const { return size_slider_; }
  QLineEdit* sizeField() const { return size_field_; }
  ComboBox* locationBox() const { return location_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* deleteButton() const { return delete_; }
  QGridLayout* cellGrid() const { return grid_; }

 signals:
  void logoEnabled(bool enable);
  // This signal and the two after it carry no value, so a receiver has to fetch the new state
  // itself.
  void logoPathChanged();
  void logoSizeChanged();
  void logolocationChanged();

 public slots:
  void onAddLogoClicked();
  void onDeleteLogoClicked();
  void onLogoSelectStatedChanged(QVariant data);
  void onLogoSizeChanged(int value);
  void onLogoLocationChanged(int value);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LogoCell* addCell(const QString& path, bool removable);
  void placeCells();
  void storeSelection();

  QSlider* size_slider_;
  QLineEdit* size_field_;
  QPushButton* add_;
  QPushButton* delete_;
  QLabel* hint_;
  QGroupBox* box_;
  ComboBox* location_;
  QGridLayout* grid_;
  QList<LogoCell*> cells_;
  // A plain pointer that does not follow the cell's lifetime. It must be cleared or moved on
  // before that cell is deleted, or selectedCell() returns a dangling pointer. It starts null, so
  // callers have to check.
  LogoCell* selected_ = nullptr;
  QStringList user_paths_;
  QStringList builtin_paths_;
  QString selected_path_;
};

}  // namespace atelier
