// FarsightEntryButton: a tool button for one footage entry of the auto-framing
// entry manager, carrying the footage path and a status number that the
// manager sets and reads (this button gives it no meaning).
#pragma once

#include <QIcon>
#include <QString>
#include <QToolButton>

namespace atelier {

class FarsightEntryButton : public QToolButton {
  Q_OBJECT

 public:
  FarsightEntryButton(const QString& text, const QIcon& icon, const QString& toolTip, QWidget* parent = nullptr);
  FarsightEntryButton(const QString& text, QWidget* parent);
  explicit FarsightEntryButton(QWidget* parent = nullptr);

  const QString& entryText() const { return text_; }
  int status() const { return status_; }
  void setStatus(int status) { status_ = status; }

 private:
  void setUp();

  QString text_;
  int status_ = 0;
};

}  // namespace atelier
