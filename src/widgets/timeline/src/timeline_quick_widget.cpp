/*
 * Hosts the QML timeline scene and ties it to the player, the project and the thumbnail service.
 * The constructor builds one ruler that converts between milliseconds and pixels, shares it with
 * the track, key frame and speed-ramp models, and publishes them to the scene before loading it.
 * Player time comes in through OnTimeCodeChanged and leaves as a pixel for the cursor, while
 * setPosition turns a pixel from the scene back into milliseconds. bindActiveFile points the
 * models at the current project and moves this widget's observer from the old speed-ramp track to
 * the new one. Thumbnails travel by signal: a request becomes a service task, and the finished
 * frame returns to the image provider and the cache.
 */
#include "widgets/timeline/timeline_quick_widget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFocusEvent>
#include <QImage>
#include <QMouseEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWheelEvent>
#include <cmath>
extern "C" {
#include <libavutil/frame.h>
}

#include "app/atelier_application.h"
#include "app/corvana_atelier.h"
#include "exporter/road/ExportRoad.h"
#include "llog/llog.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "models/farsight_settings.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"
#include "models/timeline/play_rate_track.h"
#include "models/workspace_settings.h"
#include "seekline/seekline_area_list_model.h"
#include "thumbnail/async_thumbnail_service.h"
#include "thumbnail/thumbnail_cache_manager.h"
#include "widgets/custom_message_box.h"
#include "widgets/player_canvas.h"
#include "widgets/small_controls.h"
#include "widgets/timeline/adjust_play_rate_session.h"
#include "widgets/timeline/key_frame_model.h"
#include "widgets/timeline/play_rate_list_model.h"
#include "widgets/timeline/ruler.h"
#include "widgets/timeline/thumbnail_view_provider.h"
#include "widgets/timeline/timeline_tracks_model.h"

// Stands outside the namespace because Q_INIT_RESOURCE declares an external function and would not
// link from inside one.
static void registerTimelineScene() { Q_INIT_RESOURCE(timeline_scene); }

namespace atelier {

namespace {

constexpr char kScene[] = "qrc:/script/qml/timeline.qml";
constexpr int kCaptureMode = 1;
constexpr int kFarsightSequence = 2;

// Null when there is no application object, so callers test it before use.
AtelierApplication* app() { return AtelierApplication::instance(); }

// The timeline is the program's one Qt Quick scene, and Qt Quick takes its
// scene-graph backend once, before its first window. Where the OpenGL
// driver rasterises on the CPU (llvmpipe and its kind) the software backend
// draws it: the GL one would compile its scene-graph shaders there (about
// 9 MiB of heap on llvmpipe) to draw a few rectangles, lines and pictures.
// A backend the user asks for (QT_QUICK_BACKEND, QMLSCENE_DEVICE) stands.
QWidget* withSceneGraphBackendChosen(QWidget* parent) {
  // A static initialiser runs once per process, so a second timeline widget skips the probe. The
  // call sits in the base-class initialiser because QQuickWidget creates its window in its
  // constructor, after which the choice would come too late.
  static const bool chosen = [] {
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE"))
      return false;
    const cor::RendererFacts facts = cor::ProbeRenderer();
    // When the probe finds no renderer, Qt's default backend stays in place.
    if (!facts.found || !facts.software) return false;
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    LLOG(INFO) << "The timeline is drawn by Qt Quick's software backend, the OpenGL renderer is "
               << facts.renderer;
    return true;
  }();
  (void)chosen;
  return parent;
}

std::shared_ptr<ProjectSettings> currentProject() {
  return app() ? app()->currentProjectSettings() : nullptr;
}

QString currentPreviewName() { return app() ? app()->currentPreview().name : QString(); }

// Gives null while the main window does not exist; each use in this widget has to cope with that.
PlayerCanvas* playerCanvas() {
  CorvanaAtelier* window = CorvanaAtelier::instance();
  return window ? window->playerCanvas() : nullptr;
}

// Reloads the key frames when the speed ramps change in Capture Mode; one
// type, so that a preferences object keeps one.
struct KeyFrameReloader {
  KeyFrameModel* model;
  // Other kinds of preference change are ignored, as are speed-ramp changes outside Capture Mode.
  void operator()(int kind) const {
    if (kind == StitchingPrefs::kPlayRateChanged && app() && app()->previewerMode() == kCaptureMode)
      model->resetFromProject();
  }
};

}  // namespace

// Starts on an empty track, so the list model has one before any project is bound. The ruler is
// kept as a plain pointer here, so the owner must keep it alive longer than this section.
PlayRateSection::PlayRateSection(const std::shared_ptr<Ruler>& ruler, TimelineTracksModel* tracks,
                                 TimelineQuickWidget* host)
    : cursorPointer(std::make_shared<::CursorPointer>(ruler.get())),
      playRateListModel(new play_rate::PlayRateListModel(
          std::make_shared<play_rate::SrcTimePlayRateTrack>(), ruler.get(), tracks, host)),
      ruler_(ruler.get()) {}

PlayRateSection::~PlayRateSection() {
  // The session was built with a pointer to the list model, so it goes first.
  delete session;
  delete playRateListModel;
}

play_rate::AdjustPlayRateSession* PlayRateSection::createSession(
    const std::shared_ptr<play_rate::SrcTimePlayRateTrack>& track,
    const std::shared_ptr<ProjectSettings>&) {
  return new play_rate::AdjustPlayRateSession(track, ruler_, playerCanvas(), playRateListModel);
}

// Expects a project that is not null, which bindActiveFile checks. The host must already have left
// the previous track, because setTrack below replaces the model's reference to it.
void PlayRateSection::bind(const std::shared_ptr<CorvaMetaData>& metadata,
                           const std::shared_ptr<ProjectSettings>& project, TimelineQuickWidget* host) {
  // The strip shows for plain video alone: missing metadata, a still, a bullet-time clip or a
  // Farsight sequence hides it.
  bool visible = metadata && metadata->IsVideo() && !metadata->IsBulletTime();
  if (app() && app()->currentPreview().type == kFarsightSequence) visible = false;
  auto track = project->stitchingPrefs()->playRateTrack();
  if (!track) {
    // A project made without a speed-ramp track: the strip stays hidden
    // over an empty track of its own, and the project is left as it is.
    visible = false;
    track = std::make_shared<play_rate::SrcTimePlayRateTrack>();
  }
  playRateListModel->setVisible(visible);
  track->addObserver(host);
  playRateListModel->setTrack(track);
  // A session is tied to the track it was created with, so a new binding needs a new session even
  // when the file is the same.
  if (session) {
    session->escapeChangingItemRange();
    delete session;
  }
  session = createSession(track, project);
  // Published again on each bind, since the scene would otherwise go on referring to the session
  // just deleted.
  host->rootContext()->setContextProperty("AdjustPlayRateSession", session);
  cursorPointer->setProject(project);
}

// Before the first bind there is no session, and then no pixel is free.
bool PlayRateSection::canBeginItemAt(int pixel) const { return session && session->isFreeAt(pixel); }

// The ruler has to exist before the models, which take its raw pointer. In the body, resources,
// image provider, QML types and context properties all come before loadSceneOrReset, because the
// scene looks them up while it loads.
TimelineQuickWidget::TimelineQuickWidget(QWidget* parent)
    : QQuickWidget(withSceneGraphBackendChosen(parent)),
      engine_(engine()),  // the widget's own, a child that goes with it
      ruler_(std::make_shared<Ruler>()),
      key_frame_model_(std::make_unique<KeyFrameModel>(ruler_.get())),
      tracks_model_(std::make_unique<TimelineTracksModel>(ruler_.get())),
      play_rate_section_(ruler_, tracks_model_.get(), this),
      seekline_area_model_(new SeeklineAreaListModel(this)) {
  // The comma expression gives the static a value, so the resource is registered once however many
  // widgets are made.
  static const bool registered = (registerTimelineScene(), true);
  (void)registered;
  ruler_->setTickTimeFactor(1.0);
  ruler_->setTickInterval(50);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setObjectName("TimelineQuickWidget");
  setResizeMode(QQuickWidget::SizeRootObjectToView);
  setClearColor(palette().color(QPalette::Window));
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_MouseTracking, true);
  engine_->addImportPath(QDir(QCoreApplication::applicationDirPath()).filePath("qml"));

  // A cell without its frame yet shows nothing (a null image would make
  // every such cell a failed image load).
  QImage nothing(1, 1, QImage::Format_ARGB32_Premultiplied);
  nothing.fill(Qt::transparent);
  thumbnail_provider_ = new ThumbnailViewprovider(nothing);
  // Both callbacks just emit signals; the connections below carry them to the thumbnail service
  // and to the track rows.
  thumbnail_provider_->setRequester([this](const QString& file, qint64 stamp, int width, int height) {
    emit requestThumbnailImage(file, stamp, width, height);
  });
  thumbnail_provider_->setReadyNotifier([this](qint64 stamp) { emit updataThumbnailImage(stamp); });

  connect(this, &TimelineQuickWidget::requestThumbnailImage, this,
          &TimelineQuickWidget::OnRequestThumbnailImage);
  connect(this, &TimelineQuickWidget::updataThumbnailImage, tracks_model_.get(),
          &TimelineTracksModel::updataThumbnailImage);
  connect(this, &TimelineQuickWidget::clearImageSource, tracks_model_.get(),
          &TimelineTracksModel::clearImageSource);
  // The slot has two overloads, and qOverload picks the one with the time stamp.
  connect(&AsyncThumbnailService::instance(), &AsyncThumbnailService::thumbnailReady, this,
          qOverload<QString, int, QObject*, int, int, qlonglong>(&TimelineQuickWidget::OnThumbnailImageReady));

  // The engine takes ownership of the provider, so thumbnail_provider_ is a borrowed pointer and
  // must not be deleted here.
  engine_->addImageProvider("thumbnail", thumbnail_provider_);
  qmlRegisterType<TimelinePlayhead>("Atelier.Timeline", 1, 0, "TimelinePlayhead");
  qmlRegisterType<Line>("Atelier.Custom", 1, 0, "Line");

  QQmlContext* context = rootContext();
  context->setContextProperty("view", new QmlView(this));
  context->setContextProperty("TimelineQuickWidget", this);
  context->setContextProperty("TimelineModel", tracks_model_.get());
  context->setContextProperty("KeyFrameModel", key_frame_model_.get());
  context->setContextProperty("SeeklineAreaModel", seekline_area_model_);
  context->setContextProperty("TimeRuler", ruler_.get());
  context->setContextProperty("CursorPointer", play_rate_section_.cursorPointer.get());
  context->setContextProperty("PlayRateListModel", play_rate_section_.playRateListModel);
  context->setContextProperty("Player", QVariant::fromValue<QObject*>(playerCanvas()));
  // A null placeholder keeps the name defined for bindings until PlayRateSection::bind supplies a
  // session; an undefined name would raise a reference error in QML.
  context->setContextProperty("AdjustPlayRateSession", QVariant::fromValue<QObject*>(nullptr));

  loadSceneOrReset();
  connectRootSignals();
}

TimelineQuickWidget::~TimelineQuickWidget() {
  // The scene goes first: its bindings read the models below.
  setSource(QUrl());
  // A project made without a speed-ramp track has none to leave.
  if (const auto project = currentProject())
    if (const auto track = project->stitchingPrefs()->playRateTrack()) track->removeObserver(this);
  // The list model may hold another track than the project's, such as the empty one set by
  // RemoveAllClips, so the observer is taken off both.
  if (play_rate_section_.playRateListModel->track())
    play_rate_section_.playRateListModel->track()->removeObserver(this);
}

// The first call loads the scene. Later calls find a source set and rebuild the track rows,
// keeping the loaded scene and its state.
void TimelineQuickWidget::loadSceneOrReset() {
  if (source().isEmpty()) {
    setSource(QUrl(kScene));
  } else {
    tracks_model_->resetRows();
  }
}

// These signals are declared in QML and have no C++ member pointers, hence the string form; a
// misspelt name shows up as a warning at run time, not at compile time. Without a root object, as
// after a failed load, nothing is connected.
void TimelineQuickWidget::connectRootSignals() {
  QQuickItem* root = rootObject();
  if (!root) return;
  connect(root, SIGNAL(clipClicked()), this, SLOT(OnClipClicked()));
  connect(root, SIGNAL(cursorDragged()), this, SLOT(OnClipClicked()));
  connect(root, SIGNAL(deleteKeyFrame()), this, SLOT(OnDeleteKeyFrame()));
}

// The widget stores no position of its own: it converts the player's time on each call, and takes
// time 0 when there is no canvas.
int TimelineQuickWidget::position() const {
  PlayerCanvas* canvas = playerCanvas();
  return ruler_->millisecond2PixelFloor(canvas ? canvas->getCurrentTimeInMs() : 0);
}

// Moves nothing itself; the request goes out in milliseconds for whoever listens to
// positionChanged.
void TimelineQuickWidget::setPosition(int pixel) { emit positionChanged(ruler_->pixel2Millisecond(pixel)); }

void TimelineQuickWidget::OnVisibilityChanged(bool visible) {
  if (!visible) return;
  loadSceneOrReset();
  connectRootSignals();
}

void TimelineQuickWidget::AddClip(PreviewFilePath preview_path) { tracks_model_->addClip(preview_path); }

void TimelineQuickWidget::RemoveAllClips() {
  emit positionChanged(ruler_->pixel2Millisecond(0));
  tracks_model_->removeAllTracks();
  key_frame_model_->clearRows();
  seekline_area_model_->setVisible(false);
  // The observer must come off before setTrack, after which the old track can no longer be reached
  // through the model.
  if (play_rate_section_.playRateListModel->track())
    play_rate_section_.playRateListModel->track()->removeObserver(this);
  play_rate_section_.playRateListModel->setTrack(std::make_shared<play_rate::SrcTimePlayRateTrack>());
}

// Trim points are in seconds and the player's time is in milliseconds, hence the factors of 1000.
// The cursor update at the end runs in every case, including when a loop has just been asked for.
void TimelineQuickWidget::OnTimeCodeChanged(int64_t CurrentTimeMs, bool is_playing) {
  seekline_area_model_->updateRunningBar(CurrentTimeMs);
  const double trimIn = tracks_model_->trimIn();
  const double trimOut = tracks_model_->trimOut();
  // A trim end of 0 or less means no end. The start has one second of slack: with a trim of 5 to
  // 12 seconds, 4000 ms still counts as inside, while 3999 and 12001 ms do not.
  const bool inside = (trimOut <= 0 || CurrentTimeMs <= trimOut * 1000) && CurrentTimeMs >= trimIn * 1000 - 1000;
  // A loop goes back to the trim start only when that lies before the trim
  // end: otherwise the seek would land outside again and loop for ever.
  const bool loopable = trimOut <= 0 || trimIn < trimOut;
  if (!inside && is_playing && loopable) {
    // The trip through pixels puts the position on the ruler's grid, rounded up from the trim
    // start. loopPlayback below carries the start in milliseconds without that rounding.
    emit positionChanged(
        ruler_->pixel2Millisecond(ruler_->millisecond2PixelCeil(static_cast<qlonglong>(trimIn * 1000))));
    int64_t start = 0;
    const auto project = currentProject();
    // A preview that is not a single file takes its start from the clip's own configuration, found
    // by clip id; a single file uses the project's. If neither is available, playback restarts at
    // 0.
    if (app() && app()->currentPreviewType() != PlayerPreviewType::kSingleFile) {
      const auto farsight = project ? project->farsightSettings() : nullptr;
      const auto config = farsight ? farsight->getClipConfig(app()->currentPreview().clipId) : nullptr;
      if (config) start = config->trim_start;
    } else if (project) {
      start = project->playedTrimStart();
    }
    emit loopPlayback(start);
  }
  emit updateTimelineCursor(ruler_->millisecond2PixelFloor(CurrentTimeMs));
}

// The zoom is applied first, so that the key frames are rebuilt with the new level in place.
void TimelineQuickWidget::OnTimelineZoomed(int value) {
  tracks_model_->applyZoomLevel(value);
  if (app() && app()->previewerMode() == kCaptureMode) key_frame_model_->resetFromProject();
}

void TimelineQuickWidget::OnClipClicked() { key_frame_model_->clearSelected(); }

// A missing application counts as mode 0. Modes other than 0 and Capture Mode leave the models as
// they are.
void TimelineQuickWidget::OnPreviewerModeChanged() {
  const int mode = app() ? app()->previewerMode() : 0;
  if (mode == 0) {
    key_frame_model_->clearRows();
    play_rate_section_.cursorPointer->setKeyFrameSnapping(false);
    seekline_area_model_->setVisible(false);
  } else if (mode == kCaptureMode) {
    key_frame_model_->resetFromProject();
    if (const auto project = currentProject()) {
      // The project stores milliseconds and the tracks model takes seconds; dividing by 1000.0
      // keeps the fraction, so 1500 becomes 1.5.
      tracks_model_->setTrimIn(project->playedTrimStart() / 1000.0);
      tracks_model_->setTrimOut(project->playedTrimEnd() / 1000.0);
    }
    play_rate_section_.cursorPointer->setKeyFrameSnapping(true);
    seekline_area_model_->setVisible(true);
  }
}

void TimelineQuickWidget::OnPlayRateChanged(double play_rate) {
  if (play_rate_section_.session) play_rate_section_.session->changeRateOfItem(play_rate);
}

// The setting is written before the commit so that the commit includes it. Turning the blur off
// shows no toast.
void TimelineQuickWidget::onMotionBlurChanged(bool enable) {
  const auto project = currentProject();
  if (!project) return;
  project->stitchingPrefs()->setMotionBlur(enable);
  CorvanaAtelier::commitProjectChange(true);
  if (enable) CorvanaAtelier::showMotionBlurToast();
}

void TimelineQuickWidget::OnAspectRatioChanged(int) {}

void TimelineQuickWidget::OnRequestThumbnailImage(QString group_name, int64_t timeStampeMs, int width,
                                                  int height) {
  LLOG(INFO) << "atelier::TimelineQuickWidget::OnRequestThumbnailImage: width = " << width
             << " height=" << height << " timeStamp = " << timeStampeMs;
  ThumbnailTask task;
  task.filePath = group_name;
  task.clipId = 0;
  task.timeStampMs = timeStampeMs;
  task.kind = 1;
  task.width = width;
  task.height = height;
  task.viewKind = 1;
  task.square = 0;
  // The owner comes back with the result, and OnThumbnailImageReady uses it to recognise its own
  // pictures.
  task.owner = this;
  // The media type is read from the file bound last, not from group_name. Without a file or
  // metadata the defaults above stand.
  if (!current_file_.isEmpty()) {
    const auto metadata = MetadataCache::instance().getMetadata(current_file_, true);
    if (metadata && metadata->GetMediaType()) {
      const int code = metadata->GetMediaType()->GetCode();
      if (code == 0) task.square = 1;
      if (code == 4) task.viewKind = 0;
    }
  }
  AsyncThumbnailService::instance().addTask(task);
}

void TimelineQuickWidget::OnThumbnailImageReady(QString file_path, int clip_id, QObject* owner, int width,
                                                int height, qlonglong timeStampMs) {
  // The service is shared, so its signal also announces pictures ordered by other owners.
  if (owner != this) return;
  // Taken in any case: a picture of a file no longer shown would otherwise
  // stay with the service for good.
  const auto frame = AsyncThumbnailService::instance().takeThumbnail(file_path, clip_id, width, height, timeStampMs);
  const QString name = currentPreviewName();
  if (!frame || name.isEmpty() || name != file_path) return;
  // This QImage constructor merely wraps the frame's memory, so copy() is needed for the picture
  // to outlive the frame. The line size is passed because rows may be padded: 160 RGBA pixels fill
  // 640 bytes, but the stride can be larger.
  const QImage image = QImage(frame->data[0], frame->width, frame->height, frame->linesize[0],
                              QImage::Format_RGBA8888)
                           .copy();
  thumbnail_provider_->storeThumbnail(file_path, timeStampMs, image);
  ThumbnailCacheEntry entry;
  entry.clipId = clip_id;
  entry.timeStampMs = timeStampMs;
  // The cache entry gets the decoded frame itself, while the provider above got the copied image.
  entry.image = frame;
  ThumbnailCacheManager::instance().addThumbnail(file_path, entry);
}

// For senders without a time stamp: the picture is looked up and stored under stamp 0.
void TimelineQuickWidget::OnThumbnailImageReady(QString file_path, int clip_id, QObject* owner, int width,
                                                int height) {
  OnThumbnailImageReady(file_path, clip_id, owner, width, height, 0);
}

// Both refusals return before deleteSelected, so a refused request leaves the project unchanged
// and commits nothing.
void TimelineQuickWidget::OnDeleteKeyFrame() {
  const QSet<QString> names = key_frame_model_->selectedKeyframes();
  QWidget* window = app() ? app()->mainWindow() : nullptr;
  if (names.isEmpty()) {
    CustomMessageBox::warning(window, CorvanaAtelier::productTitle(),
                              tr("Please select the key frame you want to delete!"), CustomMessageBox::Ok);
    return;
  }
  if (names.begin()->contains('-')) {
    CustomMessageBox::warning(window, CorvanaAtelier::productTitle(), tr("Transition can't be deleted manually!"),
                              CustomMessageBox::Ok);
    return;
  }
  key_frame_model_->deleteSelected();
  CorvanaAtelier::commitProjectChange(true);
}

// Run this again whenever the project or the previewed file changes. It may be repeated for the
// same file: the thumbnails are then kept, while the speed-ramp session is still rebuilt.
void TimelineQuickWidget::bindActiveFile() {
  const auto project = currentProject();
  if (!project) return;
  // Published again because the canvas may not have existed when the constructor ran.
  rootContext()->setContextProperty("Player", QVariant::fromValue<QObject*>(playerCanvas()));
  key_frame_model_->setProjectSettings(project);
  const QString name = currentPreviewName();
  if (name != current_file_) {
    current_file_ = name;
    if (WorkspaceSettings::instance().thumbnailServiceEnabled()) {
      // Pending tasks go first, then the stored pictures, and the rows are told last, so that they
      // drop their images once the old ones are gone.
      AsyncThumbnailService::instance().clearTimelineTasks();
      thumbnail_provider_->clear();
      emit clearImageSource();
    }
  }
  project->stitchingPrefs()->addListener(KeyFrameReloader{key_frame_model_.get()});
  // Has to precede bind, which replaces the model's track and would leave this widget observing
  // the old one.
  if (play_rate_section_.playRateListModel->track())
    play_rate_section_.playRateListModel->track()->removeObserver(this);
  play_rate_section_.bind(MetadataCache::instance().getMetadata(name, true), project, this);
  // UniqueConnection keeps repeated binds from stacking up connections, which would run refresh
  // several times per tick change.
  connect(tracks_model_.get(), &TimelineTracksModel::tickIntervalChanged, play_rate_section_.playRateListModel,
          &play_rate::PlayRateListModel::refresh, Qt::UniqueConnection);
}

void TimelineQuickWidget::beginPlayRateItemAtPlayer() {
  PlayerCanvas* canvas = playerCanvas();
  if (play_rate_section_.session && canvas)
    play_rate_section_.session->beginAddPlayRateItem(canvas->getCurrentTimeInMs());
}

void TimelineQuickWidget::setCursorSnapActive(bool active) { play_rate_section_.cursorPointer->setActive(active); }

// Called by the speed-ramp track this widget observes; events not named here are ignored. The
// index is checked against the current count: with three items, 0 to 2 announce a rate, while -1
// and 3 announce nothing.
void TimelineQuickWidget::update(const std::string& event, int64_t index) {
  if (event == "select_item") {
    const auto& track = play_rate_section_.playRateListModel->track();
    if (track && index >= 0 && static_cast<size_t>(index) < track->itemCount())
      emit playRateItemSelected(track->getItemRate(index).rate);
  } else if (event == "deselect_item" || event == "remove_item" || event == "clear_items") {
    emit playRateItemDeselected();
  }
}

void TimelineQuickWidget::focusInEvent(QFocusEvent* event) {
  QQuickItem* root = rootObject();
  // Focus on the widget alone does not reach the scene's items, so it is passed to the root's
  // first child, which then receives the keys.
  if (root && !root->childItems().isEmpty()) root->childItems().first()->forceActiveFocus();
  emit focusIn();
  QQuickWidget::focusInEvent(event);
}

void TimelineQuickWidget::focusOutEvent(QFocusEvent* event) {
  // Opening a popup menu takes focus for a moment and is not reported as leaving the timeline; the
  // base class is told either way.
  if (event->reason() != Qt::PopupFocusReason) emit focusOut();
  QQuickWidget::focusOutEvent(event);
}

// Mouse tracking is on, so merely hovering over the timeline gives it the keyboard focus.
void TimelineQuickWidget::mouseMoveEvent(QMouseEvent* event) {
  setFocus(Qt::OtherFocusReason);
  QQuickWidget::mouseMoveEvent(event);
}

void TimelineQuickWidget::wheelEvent(QWheelEvent* event) {
  // Qt reports wheel angles in eighths of a degree, so a common notch of 120 becomes 15. Rounding
  // goes to the nearest degree: 4 gives 1 and 3 gives 0.
  const QPoint degrees(static_cast<int>(std::lround(event->angleDelta().x() / 8.0)),
                       static_cast<int>(std::lround(event->angleDelta().y() / 8.0)));
  // Ignored before any return, so the event goes on to the parent widget. The base class is not
  // called, so the scene itself gets no wheel events.
  event->ignore();
  if (degrees.isNull()) return;
  // The modifiers are compared as a whole: Ctrl alone scales and no modifier scrolls, while Ctrl
  // with Shift does neither.
  if (event->modifiers() == Qt::ControlModifier)
    emit shouldScaleTimeline(degrees.y());
  else if (event->modifiers() == Qt::NoModifier)
    emit shouldScrollTimeline(degrees.y(), event->pixelDelta());
}

}  // namespace atelier
