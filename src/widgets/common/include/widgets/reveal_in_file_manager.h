// Showing a file's folder (or a folder) in the desktop's file manager, for
// every action that offers it (the footage tile's and row's Reveal in Shell,
// Settings > Log Directory, the export list's folder button). Where the
// desktop has no file manager to start, the action is not silent: a box
// parented to the caller says so and names the folder, so the user can go
// there another way.
#pragma once

#include <QString>

class QWidget;

namespace atelier {

// Opens the folder in the file manager (the folder that holds `path`, or
// `path` itself when it is a folder); true when one was started. Otherwise
// logs a warning, shows the information box naming the folder and returns
// false.
bool revealInFileManager(QWidget* parent, const QString& path);

}  // namespace atelier
