// atelier::TimelineQuickWidget: the QQuickWidget that shows the QML timeline
// under the player. It owns what the scene binds to (the ruler, the tracks,
// key-frame and Seekline area models, the speed-ramp section and the
// thumbnail image provider), publishes them as context properties, turns
// player time into play-head moves and the loop back at the trim end, and
// turns the scene's actions into signals. GUI thread only.
//
// atelier::PlayRateSection: the hover cursor, the speed-ramp strip's list
// model and the editing session of the file bound last.
#pragma once

#include <QQuickWidget>
#include <QString>
#include <cstdint>
#include <memory>

#include "models/preview_file_path.h"
#include "project/rendering/observation.h"

class CursorPointer;
class QQmlEngine;

namespace play_rate {
class AdjustPlayRateSession;
class PlayRateListModel;
class SrcTimePlayRateTrack;
}  // namespace play_rate

namespace atelier {

class CorvaMetaData;
class KeyFrameModel;
class ProjectSettings;
class Ruler;
class SeeklineAreaListModel;
class ThumbnailViewprovider;
class TimelineTracksModel;
class TimelineQuickWidget;

class PlayRateSection {
 public:
  PlayRateSection(const std::shared_ptr<Ruler>& ruler, TimelineTracksModel* tracks,
                  TimelineQuickWidget* host);
  virtual ~PlayRateSection();
  PlayRateSection(const PlayRateSection&) = delete;
  PlayRateSection& operator=(const PlayRateSection&) = delete;

  void bind(const std::shared_ptr<CorvaMetaData>& metadata,
            const std::shared_ptr<ProjectSettings>& project, TimelineQuickWidget* host);
  // True when a new item may begin at the pixel (a session exists and no
  // item covers it).
  bool canBeginItemAt(int pixel) const;

  std::shared_ptr<::CursorPointer> cursorPointer;
  play_rate::PlayRateListModel* playRateListModel = nullptr;
  play_rate::AdjustPlayRateSession* session = nullptr;

 protected:
  virtual play_rate::AdjustPlayRateSession* createSession(
      const std::shared_ptr<play_rate::SrcTimePlayRateTrack>& track,
      const std::shared_ptr<ProjectSettings>& project);

 private:
  Ruler* ruler_;
};

class TimelineQuickWidget : public QQuickWidget, public Observer {
  Q_OBJECT
  Q_PROPERTY(int position READ position WRITE setPosition NOTIFY positionChanged)

 public:
  explicit TimelineQuickWidget(QWidget* parent = nullptr);
  ~TimelineQuickWidget() override;

  int position() const;
  void setPosition(int pixel);

  // The previewed file changed (with a current project only).
  void bindActiveFile();
  void beginPlayRateItemAtPlayer();
  void setCursorSnapActive(bool active);
  void update(const std::string& event, int64_t index) override;

  Ruler* ruler() const { return ruler_.get(); }
  KeyFrameModel* keyFrameModel() const { return key_frame_model_.get(); }
  TimelineTracksModel* tracksModel() const { return tracks_model_.get(); }
  ThumbnailViewprovider* thumbnailProvider() const { return thumbnail_provider_; }
  PlayRateSection& playRateSection() { return play_rate_section_; }
  SeeklineAreaListModel* seeklineAreaModel() const { return seekline_area_model_; }

 signals:
  void positionChanged(qlonglong time);
  void loopPlayback(int64_t start);
  void updateTimelineCursor(double pos);
  void shouldScaleTimeline(int angleDelta);
  void shouldScrollTimeline(int angleDelta, QPoint pixelDelta);
  void focusIn();
  void focusOut();
  void playRateItemSelected(double rate);
  void playRateItemDeselected();
  void requestThumbnailImage(QString group_name, int64_t timeStamps, int width, int height);
  void updataThumbnailImage(qlonglong timeStampMs);
  void clearImageSource();

 public slots:
  void OnVisibilityChanged(bool visible);
  void AddClip(PreviewFilePath preview_path);
  void RemoveAllClips();
  void OnTimeCodeChanged(int64_t CurrentTimeMs, bool is_playing);
  void OnTimelineZoomed(int value);
  void OnClipClicked();
  void OnPreviewerModeChanged();
  void OnPlayRateChanged(double play_rate);
  void onMotionBlurChanged(bool enable);
  void OnAspectRatioChanged(int type);
  void OnRequestThumbnailImage(QString group_name, int64_t timeStampeMs, int width, int height);
  void OnThumbnailImageReady(QString file_path, int clip_id, QObject* owner, int width, int height,
                             qlonglong timeStampMs);
  void OnThumbnailImageReady(QString file_path, int clip_id, QObject* owner, int width, int height);
  void OnDeleteKeyFrame();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void loadSceneOrReset();
  void connectRootSignals();
  void reloadKeyFrames();

  QQmlEngine* engine_;
  std::shared_ptr<Ruler> ruler_;
  std::unique_ptr<KeyFrameModel> key_frame_model_;
  std::unique_ptr<TimelineTracksModel> tracks_model_;
  ThumbnailViewprovider* thumbnail_provider_ = nullptr;
  PlayRateSection play_rate_section_;
  QString current_file_;
  SeeklineAreaListModel* seekline_area_model_;
};

}  // namespace atelier
