// The Linux desktops here have no taskbar progress button: the state is kept
// by TaskbarProgress and nothing is drawn.
#include "app/taskbar_progress.h"

namespace atelier {

void TaskbarProgress::show() { (void)window_; }

}  // namespace atelier
