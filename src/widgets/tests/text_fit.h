// Whether a widget shows its whole text: a label needs the width of its
// longest line (or, wrapped, the height of its lines at its width) inside
// the part of it that is on the screen; a button needs the width and height
// its style gives its text, icon and padding. Empty when the text is whole,
// else what is cut.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <string>

namespace atelier::testing {

// The part of a widget that is on the screen: its rectangle cut by every
// widget it lies in.
inline QRect shownRect(const QWidget* w) { return w->visibleRegion().boundingRect(); }

// A widget beside it in its parent that lies over it (a layout squeezed
// below its minimum lets neighbours overlap).
inline std::string coveredBy(const QWidget* w) {
  for (const QObject* o : w->parentWidget()->children()) {
    const auto* other = qobject_cast<const QWidget*>(o);
    if (other != nullptr && other != w && other->isVisible() && other->geometry().intersects(w->geometry()))
      return std::string(" covered by ") + other->metaObject()->className() + " " + other->objectName().toStdString();
  }
  return {};
}

inline std::string cutText(const QLabel* label) {
  const QRect shown = label->contentsRect().intersected(shownRect(label));
  const QFontMetrics metrics = label->fontMetrics();
  const QStringList lines = label->text().split('\n');
  int wide = 0, high = 0;
  if (label->wordWrap()) {
    high = label->heightForWidth(label->width()) - (label->height() - label->contentsRect().height());
  } else {
    for (const QString& line : lines) wide = std::max(wide, metrics.horizontalAdvance(line));
    high = lines.size() * metrics.height();
  }
  const std::string covered = coveredBy(label);
  if (label->isVisible() && wide <= shown.width() && high <= shown.height() && covered.empty()) return {};
  return QString("\"%1\" needs %2 x %3 px, has %4 x %5")
             .arg(label->text())
             .arg(wide)
             .arg(high)
             .arg(shown.width())
             .arg(shown.height())
             .toStdString() +
         covered;
}

// A button's style lays out its text, icon and padding in the width it
// hints; a button made narrower than that (a fixed size, a squeezed layout)
// cuts the text, as does one lower than a line of its font.
inline std::string cutText(const QAbstractButton* button) {
  const int wide = button->sizeHint().width();
  const int high = button->fontMetrics().height();
  const QSize shown = shownRect(button).size();
  if (button->isVisible() && wide <= shown.width() && high <= shown.height()) return {};
  return QString("\"%1\" needs %2 x %3 px, has %4 x %5")
      .arg(button->text())
      .arg(wide)
      .arg(high)
      .arg(shown.width())
      .arg(shown.height())
      .toStdString();
}

}  // namespace atelier::testing
