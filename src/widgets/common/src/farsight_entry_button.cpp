#include "widgets/farsight_entry_button.h"

namespace atelier {

FarsightEntryButton::FarsightEntryButton(const QString& text, const QIcon& icon, const QString& toolTip,
                                         QWidget* parent)
    : QToolButton(parent), text_(text) {
  setUp();
  setCursor(Qt::PointingHandCursor);
  setToolTip(toolTip);
  setIcon(icon);
}

FarsightEntryButton::FarsightEntryButton(const QString& text, QWidget* parent) : QToolButton(parent), text_(text) {
  setUp();
  setCursor(Qt::PointingHandCursor);
}

FarsightEntryButton::FarsightEntryButton(QWidget* parent) : QToolButton(parent) { setUp(); }

void FarsightEntryButton::setUp() {
  setAutoFillBackground(true);
  setFocusPolicy(Qt::NoFocus);
}

}  // namespace atelier
