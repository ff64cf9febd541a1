// The application's own events: toast requests posted to the main window
// (shown there by its event filter) and the dialog request, which nothing
// posts and the filter lets pass.
#pragma once

#include <QEvent>
#include <QString>
#include <cstdint>

namespace atelier {

class ToastRequestEvent : public QEvent {
 public:
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1);  // 1001
  ToastRequestEvent(QString text, int64_t durationMs)
      : QEvent(kType), text_(std::move(text)), duration_ms_(durationMs) {}
  const QString& text() const { return text_; }
  int64_t durationMs() const { return duration_ms_; }

 private:
  QString text_;
  int64_t duration_ms_;
};

class DialogRequestEvent : public QEvent {
 public:
  static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 2);  // 1002
  DialogRequestEvent() : QEvent(kType) {}
};

// The argument of AtelierApplication::showToast; kind 0 is the only kind
// that is shown.
struct ToastRequest {
  int kind = 0;
  QString text;
  int64_t durationMs = 0;
};

}  // namespace atelier
