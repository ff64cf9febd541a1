// atelier::Ruler: the one pixel/time mapping of the timeline. Every pixel
// position of the timeline scene and of its models comes from here. Pixels
// per second = tick interval x tick time factor (ticks per second); the ten
// zoom levels set both.
//
// CursorPointer: the hover cursor over the tracks. While active it snaps to
// the first point of interest (in a fixed order: trims, key frames, speed-ramp
// ends, clip end and start, ruler ticks) that lies less than 15 px away; the
// first such candidate wins, not the nearest one.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace atelier {

class ProjectSettings;

struct RulerZoomLevel {
  int tickInterval;       // pixels between two ticks
  double tickTimeFactor;  // ticks per second
};

// Zoom levels 1 to 10.
inline constexpr RulerZoomLevel kRulerZoomLevels[] = {
    {50, 1.0},   {40, 1.0},  {30, 1.0},   {30, 0.5},    {30, 0.25},
    {30, 0.125}, {30, 0.05}, {30, 0.025}, {30, 0.0125}, {30, 0.00625},
};
inline constexpr int kRulerZoomLevelCount = sizeof(kRulerZoomLevels) / sizeof(kRulerZoomLevels[0]);

class Ruler : public QObject {
  Q_OBJECT
  Q_PROPERTY(
      double tickTimeFactor READ tickTimeFactor WRITE setTickTimeFactor NOTIFY tickCntPerSecChanged)

 public:
  explicit Ruler(QObject* parent = nullptr) : QObject(parent) {}

  Q_INVOKABLE qlonglong pixel2Millisecond(int pixel) const;
  Q_INVOKABLE int millisecond2PixelCeil(qlonglong time_ms) const;
  Q_INVOKABLE int millisecond2PixelFloor(qlonglong time_ms) const;
  Q_INVOKABLE int tickCount(int width) const;
  Q_INVOKABLE int getTickPosition(int index) const { return index * tick_interval_; }
  Q_INVOKABLE int getSubTickPosition(int index) const { return index * tick_interval_ / 5; }
  Q_INVOKABLE QString getTickTimeCode(int index) const;

  double pixelsPerSecond() const { return tick_interval_ * tick_time_factor_; }
  int tickInterval() const { return tick_interval_; }
  void setTickInterval(int interval) { tick_interval_ = interval; }
  double tickTimeFactor() const { return tick_time_factor_; }
  void setTickTimeFactor(double factor);
  // Both values of a zoom level (1..10; others are ignored): the interval
  // without signal, the factor with tickCntPerSecChanged.
  void applyZoomLevel(int level);
  // The times of the ticks around the pixel range, in increasing order.
  std::vector<int64_t> ticksInRange(int firstPixel, int lastPixel) const;

 signals:
  void tickCntPerSecChanged();

 private:
  int tick_interval_ = 50;
  double tick_time_factor_ = 1.0;
};

}  // namespace atelier

class CursorPointer : public QObject {
  Q_OBJECT
  Q_PROPERTY(int cursorPixelPosition READ cursorPixelPosition NOTIFY currentPositionChanged)
  Q_PROPERTY(qlonglong cursorTimePosition READ cursorTimePosition NOTIFY currentPositionChanged)
  Q_PROPERTY(int status READ status NOTIFY currentPositionChanged)
  Q_PROPERTY(bool active READ active NOTIFY activeChanged)

 public:
  explicit CursorPointer(atelier::Ruler* ruler, QObject* parent = nullptr)
      : QObject(parent), ruler_(ruler) {}

  Q_INVOKABLE void onMousePositionChanged(int pixel);

  int cursorPixelPosition() const { return ruler_->millisecond2PixelCeil(cursor_time_position_); }
  qlonglong cursorTimePosition() const { return cursor_time_position_; }
  int status() const { return status_; }
  bool active() const { return active_; }
  void setActive(bool active);
  bool keyFrameSnapping() const { return key_frame_snapping_; }
  void setKeyFrameSnapping(bool on) { key_frame_snapping_ = on; }
  // Another file's project: the pointer starts afresh, at 0 and unsnapped,
  // as on a timeline never pointed at (it is not left where the last file's
  // timeline was pointed at, nor yellow as snapped there).
  void setProject(std::shared_ptr<atelier::ProjectSettings> project);
  // The snap candidates (ms) in the order they are tried.
  std::vector<int64_t> snapCandidates(int pixel) const;

 signals:
  void currentPositionChanged();
  void activeChanged();

 private:
  int64_t cursor_time_position_ = 0;
  int status_ = 0;
  bool key_frame_snapping_ = false;
  bool active_ = true;
  atelier::Ruler* ruler_;
  std::shared_ptr<atelier::ProjectSettings> project_;
};
