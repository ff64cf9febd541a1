#include "widgets/import_progress_dialog.h"

#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>

namespace atelier {

ImportProgressDialog::ImportProgressDialog(const QString& labelText, const QString& cancelButtonText, int minimum,
                                           int maximum, QWidget* parent, Qt::WindowFlags flags)
    : QProgressDialog(labelText, cancelButtonText, minimum, maximum, parent, flags) {
  progress_bar_ = new QProgressBar(this);
  progress_bar_->setTextVisible(false);
  progress_bar_->setFixedHeight(5);
  progress_bar_->setRange(minimum, maximum);
  setBar(progress_bar_);
  // Cancel is never the default: a stray Enter (or Space) meant for the
  // window the user was busy in does not end the load; its click or Escape
  // does. (The base's own button is kept: a button set in its place would
  // bring a second Escape shortcut, and two make Escape ambiguous.)
  for (QPushButton* cancel : findChildren<QPushButton*>()) {
    cancel->setAutoDefault(false);
    cancel->setDefault(false);
    cancel->setFocusPolicy(Qt::NoFocus);
  }
  setWindowTitle(tr("Processing"));
  setWindowModality(Qt::WindowModal);
  setMinimumDuration(1000);
}

void ImportProgressDialog::OnProgressChanged(int progress, QString text) {
  setValue(progress);
  setLabelText(text);
}

void ImportProgressDialog::OnProgressRangeChanged(int max) { setMaximum(max); }

void ImportProgressDialog::reject() { emit canceled(); }

void ImportProgressDialog::resizeEvent(QResizeEvent* event) {
  QProgressDialog::resizeEvent(event);
  emit resized();
}

}  // namespace atelier
