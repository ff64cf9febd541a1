// atelier::FootageListPlaceHolder: the page the footage panel shows while the
// library is empty: a large import button with a hint under it. Pressing
// the button emits importClicked; dropping files is the main window's.
#pragma once

#include <QWidget>
#include <memory>

class QLabel;
class QToolButton;

namespace Ui {
class placeholder;
}

namespace atelier {

class FootageListPlaceHolder : public QWidget {
  Q_OBJECT

 public:
  explicit FootageListPlaceHolder(QWidget* parent = nullptr);
  ~FootageListPlaceHolder() override;

  Ui::placeholder* form() const { return ui_.get(); }
  QToolButton* importButton() const;
  QLabel* hintLabel() const;

 signals:
  void importClicked();

 private:
  std::unique_ptr<Ui::placeholder> ui_;
};

}  // namespace atelier
