// The program's fixed colours: the background greys of panels, columns and
// toolbars, and the accent yellow of selections, snapped cursors, spinners
// and confirm buttons. Widgets take their colours from here.
#pragma once

#include <QColor>
#include <QMargins>
#include <QRgb>

namespace atelier::look {

inline constexpr QRgb kGrey20 = qRgb(20, 20, 20);
inline constexpr QRgb kGrey26 = qRgb(26, 26, 26);
// The setting column and the timeline ('#232323').
inline constexpr QRgb kGrey35 = qRgb(35, 35, 35);
// The player toolbar.
inline constexpr QRgb kGrey36 = qRgb(36, 36, 36);
inline constexpr QRgb kGrey46 = qRgb(46, 46, 46);
inline constexpr QRgb kGrey47 = qRgb(47, 47, 47);
// The ring of an image label nobody hovers or selects.
inline constexpr QRgb kGrey80 = qRgb(80, 80, 80);
// '#ffd200'.
inline constexpr QRgb kAccent = qRgb(255, 210, 0);

inline QColor color(QRgb rgb) { return QColor::fromRgb(rgb); }

// The setting docks: a dock's outer layout and the layout of its one group
// box; the tab pages' scrolled column of docks is a frame of this name.
inline constexpr QMargins kDockMargins{16, 16, 16, 8};
inline constexpr QMargins kDockGroupMargins{10, 15, 10, 5};
inline constexpr const char* kDocksContainerName = "DocksContainer";

}  // namespace atelier::look
