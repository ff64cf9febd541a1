// What every setting dock and tab page shares: the project being edited and
// the commit of an edit, the previewed file's metadata, the style-sheet
// background, and the dock's standard layout around one group box.
#pragma once

#include <QString>
#include <memory>

class QGroupBox;
class QLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace atelier {

class CorvaMetaData;
class ProjectSettings;
class SourceGroup;
class StitchingPrefs;

namespace docks {

// The application's current project (empty without an application object
// or when nothing is previewed).
std::shared_ptr<ProjectSettings> currentProject();
// The current project's stitching preferences, or empty.
std::shared_ptr<StitchingPrefs> currentPrefs();
// The path of the file now previewed (empty when none).
QString currentFilePath();
// Writes the current project to its file at once and refreshes the title.
void commitEdit();
// The registered source group of the path (or its file's), or empty.
std::shared_ptr<SourceGroup> sourceGroupOf(const QString& path);
// The cached metadata of the path, created on a miss.
std::shared_ptr<CorvaMetaData> metadataOf(const QString& path);

// Draws the widget's style-sheet background (the PE_Widget primitive); the
// docks call it from their paint events after the default handling.
void paintStyledBackground(QWidget* widget);
// The dock's outer vertical layout (the kit's dock margins) holding the
// group box, whose inner layout gets the kit's group margins.
void layOutDock(QWidget* dock, QGroupBox* group, QLayout* inner);
// A tab page's scrolled column: the page's zero-margin outer layout holds a
// widget-resizable scroll area whose frame (the kit's container name) has a
// zero-margin, zero-spacing column layout; returned for the docks.
QVBoxLayout* layOutDocksColumn(QWidget* page, QScrollArea** scroll = nullptr);

}  // namespace docks
}  // namespace atelier
