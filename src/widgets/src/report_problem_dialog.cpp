/*
 * Collects a problem report in a dialog and mails it from a worker thread. OnSubmit copies the
 * settings, the typed text and the log's path into a Report, QtConcurrent runs mailReport on that
 * copy, and the future watcher brings the Outcome back to onSent in the dialog's thread. The
 * worker never touches a widget; the dialog reaches a running report only through the atomic
 * cancel flag that both hold by shared pointer. While a report runs the controls are disabled and
 * a close request cancels it. Success accepts the dialog, a failure leaves it open with the
 * reason.
 */
#include "widgets/report_problem_dialog.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "app/atelier_application.h"
#include "mail/mail.h"
#include "mail/smtp_session.h"
#include "mail/tcp_socket.h"
#include "models/base64.h"
#include "models/mail_user.h"
#include "models/workspace_settings.h"
#include "utilities/path_resolver.h"

namespace atelier {
namespace {

// The context has to equal the one in the QT_TRANSLATE_NOOP marks below, or the marked tips would
// not be found in the translation.
QString uiText(const char* text) { return QCoreApplication::translate("ReportProblemDialog", text); }

// Takes the tip untranslated and looks it up here for both the tool tip and the "What's This"
// help. A null tip sets the object name alone.
void describe(QWidget* widget, const char* name, const char* tip) {
  widget->setObjectName(QString::fromLatin1(name));
  if (tip == nullptr) return;
  widget->setToolTip(uiText(tip));
  widget->setWhatsThis(uiText(tip));
}

// What one report needs on the worker thread (copies, no widget).
struct Report {
  std::string host;
  uint16_t port = 25;
  bool implicitTls = false;
  QByteArray account;
  QByteArray password;
  std::string sender;
  std::vector<std::string> recipients;
  std::string subject;
  std::string body;
  std::string log;  // empty: no attachment
  std::string transcript;
  int timeoutMs = QtTcpSocket::kTimeoutMs;
  int timeLimitMs = SmtpSession::kDefaultTimeLimitMs;
  // Set by the dialog (Escape, its end, the program's end): every wait ends.
  std::shared_ptr<std::atomic<bool>> canceled;
  // The password's bytes do not outlive the report.
  Report() = default;
  // Declaring the copy constructor and the destructor leaves the struct without a move
  // constructor, so a move is a copy too and every instance wipes its own password when it dies.
  // The password is set only in the worker's instance; the ones made by OnSubmit and its lambda
  // carry an empty one.
  Report(const Report&) = default;
  ~Report() { wipeBytes(password); }
};

// The whole mail road, on the worker thread: the socket is made, used and
// destroyed there.
ReportProblemDialog::Outcome mailReport(Report report) {
  // The password comes from the desktop's secret store, which may take a
  // while to answer (or ask the user to unlock it): here, off the GUI thread.
  QString why;
  QString password = WorkspaceSettings::instance().reportPassword(&why);
  // Failure is told by the reason, not by the password: an empty password without a reason goes on
  // to the session.
  if (!why.isEmpty()) {
    ReportProblemDialog::Outcome outcome;
    // Any code but 0 counts as a failure in onSent, which then shows the error text.
    outcome.code = -1;
    outcome.error = QCoreApplication::translate("ReportProblemDialog", "The mail password cannot be read: %1")
                        .arg(why)
                        .toStdString();
    return outcome;
  }
  report.password = password.toUtf8();
  // The UTF-16 text is overwritten as soon as its UTF-8 bytes are in the report, whose destructor
  // takes care of those.
  password.fill(QChar(0));
  auto socket =
      std::make_shared<QtTcpSocket>(report.host, report.port, report.implicitTls, report.timeoutMs, report.canceled);
  auto user = std::make_shared<User>(report.account, report.password);
  SmtpSession session(socket, report.host, user, report.transcript);
  session.setTimeLimitMs(report.timeLimitMs);
  // The socket was given this same flag, so one store by the dialog reaches both the session and
  // the connection under it.
  session.setCancelFlag(report.canceled);
  Mail mail(report.sender, report.recipients, report.subject, report.body);
  if (!report.log.empty()) mail.addAttachment(report.log);
  ReportProblemDialog::Outcome outcome;
  outcome.code = session.send(mail);
  outcome.error = session.error();
  // A cancel replaces whatever error the broken-off session left. The code is kept as the session
  // returned it, so a report that went out before the cancel was noticed, with code 0, is still
  // treated as sent. The connection error comes second and only explains a failed send whose
  // socket is not connected.
  if (report.canceled && report.canceled->load())
    outcome.error = "The report was canceled";
  else if (outcome.code != 0 && !socket->connectError().empty() && !socket->isConnected())
    outcome.error = "No connection to the mail server: " + socket->connectError();
  return outcome;
}

}  // namespace

// Builds the form by hand, then connects it. The two time limits start at the defaults of the
// socket and the session; OnSubmit copies them into each report.
ReportProblemDialog::ReportProblemDialog(QWidget* parent)
    : QDialog(parent), timeout_ms_(QtTcpSocket::kTimeoutMs), time_limit_ms_(SmtpSession::kDefaultTimeLimitMs) {
  setObjectName(QStringLiteral("ReportProblemDialog"));
  resize(600, 400);
  setWindowTitle(uiText("Dialog"));
  auto* main = new QVBoxLayout(this);
  main->setObjectName(QStringLiteral("verticalLayout_2"));
  title_ = new QLineEdit(this);
  // QT_TRANSLATE_NOOP only marks the literal for the translation tools and leaves it as it is;
  // describe does the lookup.
  describe(title_, "line_edit_title", QT_TRANSLATE_NOOP("ReportProblemDialog", "Write email subject here."));
  title_->setCursorMoveStyle(Qt::LogicalMoveStyle);
  title_->setClearButtonEnabled(false);
  title_->setPlaceholderText(uiText("Title"));
  main->addWidget(title_);
  auto* frame = new QFrame(this);
  frame->setObjectName(QStringLiteral("frame_text_editor"));
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setFrameShadow(QFrame::Raised);
  frame->setStyleSheet(QStringLiteral("background: rgb(54, 55, 56);\nborder-radius: 2px;"));
  auto* editor = new QVBoxLayout(frame);
  editor->setObjectName(QStringLiteral("verticalLayout"));
  editor->setSpacing(8);
  editor->setContentsMargins(8, 8, 8, 8);
  content_ = new QTextEdit(frame);
  describe(content_, "text_edit_content", QT_TRANSLATE_NOOP("ReportProblemDialog", "Write your problem here."));
  content_->setPlaceholderText(uiText("Write your problem here."));
  editor->addWidget(content_);
  auto* tools = new QHBoxLayout();
  tools->setObjectName(QStringLiteral("horizontalLayout_3"));
  shot_ = new QToolButton(frame);
  describe(shot_, "btn_shot_screen", QT_TRANSLATE_NOOP("ReportProblemDialog", "Add screen shot."));
  shot_->setStatusTip(uiText("Add screen shot."));
  tools->addWidget(shot_);
  font_box_ = new QFontComboBox(frame);
  describe(font_box_, "fontComboBox", QT_TRANSLATE_NOOP("ReportProblemDialog", "Set font family."));
  tools->addWidget(font_box_);
  font_size_ = new QSpinBox(frame);
  describe(font_size_, "spinbox_font_size", QT_TRANSLATE_NOOP("ReportProblemDialog", "Set font point size."));
  tools->addWidget(font_size_);
  tools->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  submit_log_ = new QCheckBox(frame);
  describe(submit_log_, "check_box_log",
           QT_TRANSLATE_NOOP("ReportProblemDialog", "Submit corvana atelier log in email enclosure."));
  submit_log_->setText(uiText("Submit log"));
  // The log goes along unless the user clears this box.
  submit_log_->setChecked(true);
  tools->addWidget(submit_log_);
  editor->addLayout(tools);
  main->addWidget(frame);
  main->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  auto* bottom = new QHBoxLayout();
  bottom->setObjectName(QStringLiteral("horizontalLayout_2"));
  bottom->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("label_status"));
  status_->setWordWrap(true);
  status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The stretch of 1 lets the wrapped status text take the free width beside the button.
  bottom->addWidget(status_, 1);
  submit_ = new QPushButton(this);
  describe(submit_, "btn_submit", QT_TRANSLATE_NOOP("ReportProblemDialog", "Submit."));
  submit_->setMinimumSize(75, 25);
  submit_->setText(uiText("Submit"));
  bottom->addWidget(submit_);
  main->addLayout(bottom);

  connect(submit_, &QPushButton::clicked, this, &ReportProblemDialog::OnSubmit);
  connect(shot_, &QToolButton::clicked, this, &ReportProblemDialog::OnShotScreen);
  // Initial values before the connections: construction calls no font slot.
  font_size_->setRange(8, 40);
  // The point size is cut to a whole number, 9.75 to 9. A font sized in pixels reports -1, which
  // the spin box raises to its minimum of 8.
  font_size_->setValue(static_cast<int>(content_->currentFont().pointSizeF()));
  connect(font_size_, QOverload<int>::of(&QSpinBox::valueChanged), this, &ReportProblemDialog::OnFontSizeChanged);
  font_box_->setCurrentFont(QFont(content_->currentFont().family()));
  connect(font_box_, &QFontComboBox::currentFontChanged, this, &ReportProblemDialog::OnFontChanged);
  shot_->setIcon(QIcon(QStringLiteral(":/player/snapshot")));
  // The watcher lives in the dialog's thread, so onSent may touch the widgets.
  connect(&watcher_, &QFutureWatcher<Outcome>::finished, this, &ReportProblemDialog::onSent);
  // The program's end is not held by a report on its way.
  if (QCoreApplication* application = QCoreApplication::instance())
    connect(application, &QCoreApplication::aboutToQuit, this, &ReportProblemDialog::cancelSending);
}

// Destroying the watcher does not wait for the task, so the worker may outlive the dialog. It
// works on its own Report and keeps the cancel flag alive through its shared pointer.
// Disconnecting first keeps onSent from running on a dialog that is going away.
ReportProblemDialog::~ReportProblemDialog() {
  // The worker holds no part of the dialog; its result is dropped, and its
  // waits end at once.
  watcher_.disconnect(this);
  cancelSending();
}

// Does nothing before the first submit, when no flag exists yet. Repeated calls are harmless, and
// the flag stays set until OnSubmit makes a new one.
void ReportProblemDialog::cancelSending() {
  if (canceled_) canceled_->store(true);
}

// Server and account are enough, and blanks alone count as empty. The password and the recipients
// are not looked at here.
bool ReportProblemDialog::isConfigured() {
  const WorkspaceSettings& settings = WorkspaceSettings::instance();
  return !settings.reportServer().trimmed().isEmpty() && !settings.reportAccount().trimmed().isEmpty();
}

// The transcript lies in the log file's folder, so it follows wherever the log is kept.
QString ReportProblemDialog::transcriptPath() {
  return QFileInfo(util::PathResolver::getLogFilePath()).absolutePath() + "/smtp_transcript.txt";
}

// Applies to the selected text, or to what is typed next when nothing is selected; the size slot
// below behaves the same way.
void ReportProblemDialog::OnFontChanged(QFont font) { content_->setFontFamily(font.family()); }

void ReportProblemDialog::OnFontSizeChanged(int size) { content_->setFontPointSize(size); }

// Pictures the parent window, or the dialog itself when it has no parent. grab() renders that
// widget with its children, so this dialog lying over its parent does not appear in the shot.
void ReportProblemDialog::OnShotScreen() {
  QWidget* window = parentWidget() != nullptr ? parentWidget() : this;
  const QImage image = window->grab().toImage();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  QTextImageFormat format;
  // The PNG is placed in the image name as a data URL, so toHtml carries the picture inside the
  // message body and no file has to go along. Base64 makes it a third larger: 300 bytes become 400
  // characters.
  format.setName(QStringLiteral("data:image/png;base64,") +
                 QString::fromStdString(base64Encode(png.constData(), static_cast<size_t>(png.size()))));
  content_->textCursor().insertImage(format);
}

// Writes the status only at the start. What it says at the end is up to onSent, which clears it or
// puts the error there.
void ReportProblemDialog::setSending(bool sending) {
  for (QWidget* control : std::initializer_list<QWidget*>{title_, content_, shot_, font_box_, font_size_,
                                                          submit_log_, submit_})
    control->setEnabled(!sending);
  if (sending) status_->setText(uiText("Sending…"));
}

// Gathers everything the worker needs while still in the dialog's thread. The password is left
// out, since mailReport reads it itself.
void ReportProblemDialog::OnSubmit() {
  if (watcher_.isRunning()) return;
  const WorkspaceSettings& settings = WorkspaceSettings::instance();
  Report report;
  report.host = settings.reportServer().trimmed().toStdString();
  report.port = static_cast<uint16_t>(settings.reportPort());
  report.implicitTls = settings.reportImplicitTls();
  report.account = settings.reportAccount().toUtf8();
  report.sender = settings.reportSender().toStdString();
  // Blank recipients are skipped, so the list holds zero, one or two addresses.
  for (const QString& r : {settings.reportRecipient1(), settings.reportRecipient2()})
    if (!r.trimmed().isEmpty()) report.recipients.push_back(r.trimmed().toStdString());
  report.subject = title_->text().toStdString();
  report.body = content_->toHtml().toStdString();
  if (submit_log_->isChecked()) report.log = util::PathResolver::getLogFilePath().toLocal8Bit().toStdString();
  report.transcript = transcriptPath().toStdString();
  report.timeoutMs = timeout_ms_;
  report.timeLimitMs = time_limit_ms_;
  // Each report gets a new flag. Using the old one again would cancel a retry at once if the
  // previous report had been canceled.
  canceled_ = std::make_shared<std::atomic<bool>>(false);
  report.canceled = canceled_;
  setSending(true);
  watcher_.setFuture(QtConcurrent::run([report] { return mailReport(report); }));
}

void ReportProblemDialog::onSent() {
  const Outcome outcome = watcher_.result();
  setSending(false);
  // Emitted for success and failure alike, before the dialog closes or shows the error.
  emit finishedSending(outcome.code);
  if (outcome.code == 0) {
    status_->clear();
    if (AtelierApplication* app = AtelierApplication::instance()) app->showToast({0, uiText("Report sent"), 2000});
    accept();
    return;
  }
  status_->setText(uiText("The report was not sent: %1").arg(QString::fromStdString(outcome.error)));
}

void ReportProblemDialog::reject() {
  // A close (Escape) while a report is on its way cancels the sending and
  // keeps the dialog with what was typed; the next one closes it.
  if (watcher_.isRunning()) {
    // The watcher keeps running until the worker has returned, so another Escape before that only
    // sets the flag again. Then onSent enables the controls and shows the outcome.
    cancelSending();
    return;
  }
  QDialog::reject();
}

}  // namespace atelier
