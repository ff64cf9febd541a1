#include "docks/projection_mode_dock.h"

#include <QIcon>
#include <QLayout>
#include <QListWidget>
#include <QSignalBlocker>

#include "models/analytics/event_tracker.h"
#include "widgets/item_delegates.h"
#include "widgets/widget_resources.h"

static void registerKeyFrameDockResources() { Q_INIT_RESOURCE(key_frame_dock); }

namespace atelier {

void initKeyFrameDockResources() {
  static const bool once = (registerKeyFrameDockResources(), true);
  (void)once;
  // The projection items' icons are the player's.
  initWidgetResources();
}

namespace {

constexpr int kSetKeyframeParamEvent = 11;  // "set_keyframe_param"

}  // namespace

ProjectionModeDock::ProjectionModeDock(QWidget* parent)
    : QObject(nullptr), list_(new QListWidget(parent)) {
  initKeyFrameDockResources();
  list_->setFrameStyle(QFrame::NoFrame);
  list_->setMovement(QListView::Static);
  list_->setObjectName(QStringLiteral("KeyframeProjectionsListWidget"));
  list_->setAttribute(Qt::WA_MacShowFocusRect, false);
  list_->setViewMode(QListView::IconMode);
  list_->setIconSize(QSize(24, 24));
  list_->setResizeMode(QListView::Adjust);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setFixedHeight(25);
  list_->setItemDelegate(new NoFocusDelegate(parent));
  for (const ProjectionPreset& preset : kProjectionPresets) {
    auto* item = new QListWidgetItem(QIcon(QString::fromLatin1(preset.icon)), QString(), list_);
    item->setData(Qt::UserRole + 1, preset.mode);
    item->setData(Qt::UserRole + 2, QString::fromLatin1(preset.name));
  }
  list_->setCurrentRow(0);
  connect(list_, &QListWidget::itemClicked, this, &ProjectionModeDock::onItemClicked);
}

void ProjectionModeDock::clearSelection() {
  const QSignalBlocker blocker(list_);
  list_->clearSelection();
}

void ProjectionModeDock::setCurrentMode(int row) {
  const QSignalBlocker blocker(list_);
  list_->setCurrentRow(row);
}

void ProjectionModeDock::addToLayout(QLayout* layout) { layout->addWidget(list_); }

void ProjectionModeDock::onItemClicked(QListWidgetItem* item) {
  const EventPropertiesPtr properties = makeEventProperties();
  properties->addProperty("preset_mode", item->data(Qt::UserRole + 2).toString().toStdString());
  EventTracker::instance().trackWithPropertiesAndData(
      properties, AnalyticsSession::instance().currentFileProperties(), kSetKeyframeParamEvent);
  emit ProjectionChanged(item);
}

}  // namespace atelier
