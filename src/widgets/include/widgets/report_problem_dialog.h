// atelier::ReportProblemDialog: the user writes a problem report (a title
// and a rich-text description with font controls and inline screenshots of
// the main window) and mails it, with the day's log unless "Submit log" is
// unticked, through the mail account of the "report/..." settings. The mail
// goes on a worker thread: the dialog shows "Sending…" with its controls
// disabled and stays responsive; it closes with the toast "Report sent" when
// the server took the report, and otherwise stays open with everything
// typed and says why. A send has a time limit, and Escape cancels it.
#pragma once

#include <QDialog>
#include <QFont>
#include <QFutureWatcher>
#include <atomic>
#include <memory>
#include <string>

class QCheckBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTextEdit;
class QToolButton;

namespace atelier {

class ReportProblemDialog : public QDialog {
  Q_OBJECT

 public:
  struct Outcome {
    int code = 0;  // 0: sent
    std::string error;
  };

  explicit ReportProblemDialog(QWidget* parent = nullptr);
  ~ReportProblemDialog() override;

  // Whether the settings name a mail server and an account (the window's
  // entry is shown only then).
  static bool isConfigured();
  // The bound of every wait of the mail dialogue (30 s by default).
  void setMailTimeoutMs(int ms) { timeout_ms_ = ms; }
  // The time limit of a whole send (5 minutes by default); past it the
  // report fails with "The mail server did not finish within N s".
  void setSendTimeLimitMs(int ms) { time_limit_ms_ = ms; }
  // Ends the send on its way (its waits end at once); it fails with "The
  // report was canceled". A close (Escape) does the same while sending, as
  // do the dialog's end and the program's.
  void cancelSending();
  bool isSending() const { return watcher_.isRunning(); }
  // "<log folder>/smtp_transcript.txt", replaced on every send.
  static QString transcriptPath();

 public slots:
  void OnSubmit();
  void OnShotScreen();
  void OnFontChanged(QFont font);
  void OnFontSizeChanged(int size);
  void reject() override;

 signals:
  // The mail dialogue ended (0: sent).
  void finishedSending(int code);

 private:
  void onSent();
  void setSending(bool sending);

  QLineEdit* title_;
  QTextEdit* content_;
  QToolButton* shot_;
  QFontComboBox* font_box_;
  QSpinBox* font_size_;
  QCheckBox* submit_log_;
  QLabel* status_;
  QPushButton* submit_;
  QFutureWatcher<Outcome> watcher_;
  int timeout_ms_;
  int time_limit_ms_;
  std::shared_ptr<std::atomic<bool>> canceled_;
};

}  // namespace atelier
