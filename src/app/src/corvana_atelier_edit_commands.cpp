// The main window's key-frame, trim, snapshot and Seekline commands.
#include "app/corvana_atelier.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QNetworkReply>
#include <QResizeEvent>

#include "models/persistent_export_param.h"
#include "models/hybrid_batch_export_params.h"

namespace atelier {

void CorvanaAtelier::OnCopyKeyframe() {}
void CorvanaAtelier::OnPasteKeyframe() {}
void CorvanaAtelier::OnAddKeyFrame() {}
void CorvanaAtelier::OnDelete() {}
void CorvanaAtelier::OnDeleteKeyframe() {}
void CorvanaAtelier::OnClearAllKeyframes() {}
void CorvanaAtelier::OnResetPlayRate() {}
void CorvanaAtelier::OnJumpToTrimStart() {}
void CorvanaAtelier::OnJumpToTrimEnd() {}
void CorvanaAtelier::OnMarkAsTrimStart() {}
void CorvanaAtelier::OnMarkAsTrimEnd() {}
void CorvanaAtelier::OnTakeSnapshot() {}
void CorvanaAtelier::OnEditAboutToShow() {}
void CorvanaAtelier::OnPlayAboutToShow() {}
void CorvanaAtelier::OnEnterSeekline() { seekline_mode_ = true; }
void CorvanaAtelier::OnExitSeekline() { seekline_mode_ = false; }

}  // namespace atelier
