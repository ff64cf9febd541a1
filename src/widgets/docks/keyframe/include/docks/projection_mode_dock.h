// atelier::ProjectionModeDock: the strip of the four view-preset icons at the
// top of the key-frame pane (fisheye, asteroid, crystal ball, perspective).
// A click records a usage event and announces the item; the key-frame
// settings dock applies the preset. Not a widget: it owns nothing, its list
// belongs to the widget it was made for.
#pragma once

#include <QObject>

class QLayout;
class QListWidget;
class QListWidgetItem;
class QWidget;

namespace atelier {

struct ProjectionPreset {
  const char* icon;
  int mode;          // KeyFrame::PanoViewMode, at user role + 1
  const char* name;  // at user role + 2
};

inline constexpr ProjectionPreset kProjectionPresets[] = {
    {":/player/fisheye", 0, "fisheye"},
    {":/player/asteroid", 1, "asteroid"},
    {":/player/crystalball", 2, "crystalball"},
    {":/player/perspective", 3, "perspective"},
};

// Registers the icons of the strip and of the transition list (compiled into
// the static library); the strip and the dock call it before they use them.
void initKeyFrameDockResources();

class ProjectionModeDock : public QObject {
  Q_OBJECT

 public:
  // The list becomes a child of parent.
  explicit ProjectionModeDock(QWidget* parent);

  // Both without signals.
  void clearSelection();
  void setCurrentMode(int row);
  void addToLayout(QLayout* layout);
  QListWidget* list() const { return list_; }

 signals:
  void ProjectionChanged(QListWidgetItem* item);

 private:
  void onItemClicked(QListWidgetItem* item);

  QListWidget* list_;
};

}  // namespace atelier
