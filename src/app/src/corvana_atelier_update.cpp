// The main window's update check: one UpdateChecker per window carries the
// requests and the handling of their replies.
#include "app/corvana_atelier.h"

#include <QMetaObject>
#include <QNetworkReply>

#include "app/update_check.h"

namespace atelier {

void CorvanaAtelier::OnCheckUpdates() { update_checker_->OnCheckUpdates(manual_update_check_); }

void CorvanaAtelier::OnReplyFinished(QNetworkReply* reply) {
  // The checker's own handler: replies of other origins are ignored there.
  QMetaObject::invokeMethod(update_checker_, "OnReplyFinished", Qt::DirectConnection,
                            Q_ARG(QNetworkReply*, reply));
}

void CorvanaAtelier::OnHasUpdate(const QString& version_str, const QString& release_note,
                                 const QString& down_load_url, QNetworkReply::NetworkError error) {
  update_check::ReplyOutcome outcome;
  if (error != QNetworkReply::NoError) {
    outcome.kind = update_check::ReplyOutcome::kFailed;
    outcome.error = error;
    outcome.message = release_note;
  } else {
    outcome.kind = update_check::ReplyOutcome::kVersion;
    outcome.version = version_str;
    outcome.releaseNote = release_note;
    outcome.downloadUrl = down_load_url;
    outcome.newer = !version_str.isEmpty();
  }
  update_check::present(this, outcome, manual_update_check_ || update_checker_->manualCheck());
}

}  // namespace atelier
