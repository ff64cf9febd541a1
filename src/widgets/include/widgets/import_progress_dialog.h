// atelier::ImportProgressDialog: the progress of a footage import. A thin
// bar without text under the loader's "Loading file...(i/n)" label; window
// modal, shown only when the import takes longer than a second. The footage
// loader's queued progress signals drive it; Cancel emits canceled() as the
// base's does, on its click or Escape only (it is never the default button
// and takes no focus, so Enter and Space do not press it).
#pragma once

#include <QProgressDialog>

class QProgressBar;

namespace atelier {

class ImportProgressDialog : public QProgressDialog {
  Q_OBJECT

 public:
  ImportProgressDialog(const QString& labelText, const QString& cancelButtonText, int minimum, int maximum,
                       QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

  QProgressBar* progressBar() const { return progress_bar_; }

 signals:
  void resized();

 public slots:
  // The value first, then the label.
  void OnProgressChanged(int progress, QString text);
  // The maximum only; the value stays.
  void OnProgressRangeChanged(int max);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Escape (the dialog's reject) is the Cancel button's: canceled() is
  // emitted, so the load is stopped and told as cancelled, never closed in
  // silence.
  void reject() override;

 private:
  QProgressBar* progress_bar_ = nullptr;  // owned by the base
};

}  // namespace atelier
