/*
 * Shared helpers for the docks: lookups that lead from the application to the current project, its
 * preferences, a file's source group or its metadata, and the common layout and painting code. The
 * lookups through the application test for a missing instance and return null or an empty string,
 * so callers must check the result before use.
 */
#include "docks/dock_support.h"

#include <QFrame>
#include <QGroupBox>
#include <QPainter>
#include <QScrollArea>
#include <QStyleOption>
#include <QVBoxLayout>

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "meta_data/metadata_cache.h"
#include "models/project_settings.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "widgets/look.h"

namespace atelier::docks {

std::shared_ptr<ProjectSettings> currentProject() {
  AtelierApplication* app = AtelierApplication::instance();
  return app ? app->currentProjectSettings() : nullptr;
}

std::shared_ptr<StitchingPrefs> currentPrefs() {
  const auto project = currentProject();
  // Preferences are reached through the project, so null covers both a missing application and a
  // missing project.
  return project ? project->stitchingPrefs() : nullptr;
}

QString currentFilePath() {
  AtelierApplication* app = AtelierApplication::instance();
  return app ? app->currentPreview().name : QString();
}

void commitEdit() { CorvanaAtelier::commitProjectChange(true); }

std::shared_ptr<SourceGroup> sourceGroupOf(const QString& path) {
  AtelierApplication* app = AtelierApplication::instance();
  return app ? app->sourceGroupManager()->getSourceGroup(path) : nullptr;
}

std::shared_ptr<CorvaMetaData> metadataOf(const QString& path) {
  return MetadataCache::instance().getMetadata(path, true);
}

// Draws what the style sheet sets for the widget. Call it from the widget's paintEvent, since Qt
// allows a painter on a widget only there.
void paintStyledBackground(QWidget* widget) {
  QStyleOption option;
  option.initFrom(widget);
  QPainter painter(widget);
  widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
}

// Installs the dock's outer layout, so the dock must not have one yet. The group becomes a child
// of the dock through that layout.
void layOutDock(QWidget* dock, QGroupBox* group, QLayout* inner) {
  inner->setContentsMargins(look::kDockGroupMargins);
  group->setLayout(inner);
  auto* outer = new QVBoxLayout(dock);
  outer->setContentsMargins(look::kDockMargins);
  outer->addWidget(group);
}

QVBoxLayout* layOutDocksColumn(QWidget* page, QScrollArea** scroll) {
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* area = new QScrollArea;
  auto* frame = new QFrame;
  frame->setObjectName(look::kDocksContainerName);
  area->setWidget(frame);
  // Lets the frame grow with the viewport instead of staying at its size hint.
  area->setWidgetResizable(true);
  auto* column = new QVBoxLayout(frame);
  column->setSpacing(0);
  column->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(area);
  // The scroll area is handed out only if asked for; the returned column is where the caller adds
  // its docks.
  if (scroll) *scroll = area;
  return column;
}

}  // namespace atelier::docks
