// The dewarp type choices of wide-angle footage.
//
// atelier::DewarpTypeDock: the interface a dialog uses (offered types, the
// selection); atelier::ComboBoxDewarpTypeDock: a label and a combo box placed
// into an owner's layout, with no project binding (the batch export dialog).
// atelier::RadioButtonDewarpTypeDock: the base settings page's radio buttons,
// bound to the current project's dewarp value; a click is reported, the page
// stores it, and the project's change notice re-checks the button.
#pragma once

#include <QObject>
#include <QWidget>
#include <vector>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QRadioButton;

namespace atelier {

class DewarpTypeDock : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~DewarpTypeDock() override = default;

  virtual void setVisible(bool visible) = 0;
  virtual void setSupportedTypes(std::vector<int> types) = 0;
  virtual void setCurrentType(int type) = 0;
  virtual int currentType() = 0;

 signals:
  void dewarpTypeChanged(int index);
};

class ComboBoxDewarpTypeDock : public DewarpTypeDock {
  Q_OBJECT

 public:
  // The label and the box are added to the layout (and so become children
  // of the layout's widget).
  explicit ComboBoxDewarpTypeDock(QLayout* layout);

  void setVisible(bool visible) override;
  // Adjacent duplicates are offered once.
  void setSupportedTypes(std::vector<int> types) override;
  // The first item of that code; no match changes nothing.
  void setCurrentType(int type) override;
  // 0 while the box is empty.
  int currentType() override;
  // Appends the code's item (codes 0 to 5; others add nothing).
  void addTypeItem(int code);

  QLabel* label() const { return label_; }
  QComboBox* comboBox() const { return box_; }

 private:
  QLabel* label_;
  QComboBox* box_;
};

class RadioButtonDewarpTypeDock : public QWidget {
  Q_OBJECT

 public:
  explicit RadioButtonDewarpTypeDock(QWidget* parent = nullptr);

  void updateForFile(bool enabled, const QString& path);
  // Checks the button of code 0 to 4; other codes change nothing.
  void setCurrentType(int type);
  QRadioButton* button(int code) const;
  QButtonGroup* buttonGroup() const { return group_; }

 signals:
  void dewarpTypeChanged(int type);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QButtonGroup* group_;
  QGroupBox* box_;
};

}  // namespace atelier
