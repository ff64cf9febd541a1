/*
 * Shows a horizontal strip of tiles, one for each clip of a footage or each file of a group, next
 * to a round preview and a select-all box. A fill empties the strip, gives each new tile a
 * placeholder and asks the thumbnail cache for its picture; on a miss the picture arrives later
 * through onThumbnailImageReady, routed by the owner set in the request. The tiles' own checked
 * flags, not the list's selection, are what selectedClips and selectedFiles read. A single click
 * toggles that flag after a delay, so that a double click can cancel the toggle and start a
 * preview instead.
 */
#include "widgets/footage/clip_thumbnail_container.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

#include "app/atelier_application.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "llog/llog.h"
#include "models/preview_file_path.h"
#include "models/source_group.h"
#include "thumbnail/async_thumbnail_service.h"
#include "thumbnail/thumbnail_task.h"
#include "widgets/circle_label.h"
#include "widgets/custom_button.h"
#include "widgets/footage/thumbnail_images.h"
#include "widgets/item_delegates.h"

namespace atelier {

namespace {

constexpr const char* kPlaceholder = ":/panels/clip_thumbnail_placeholder";
constexpr int kRequestSide = 400;
// How long a click waits before it toggles its tile; a double click has to be reported within this
// time to stop the toggle.
constexpr int kClickDelayMs = 300;

// Stretched to exactly the size asked for, without keeping the proportions.
QImage placeholderImage(const QSize& size) {
  return QImage(kPlaceholder).scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Does nothing while there is no application object.
void setCurrentPreviewType(int type) {
  if (AtelierApplication* app = AtelierApplication::instance()) app->setCurrentPreviewType(type);
}

// Tiles and the preview circle both build their requests here, so these differ only in path, clip
// id, time, view kind and owner. The owner comes back with the thumbnailReady signal and decides
// who gets the picture.
ThumbnailTask tileTask(const QString& path, int clipId, int64_t timeStampMs, int viewKind, QObject* owner) {
  ThumbnailTask task;
  task.filePath = path;
  task.clipId = clipId;
  task.timeStampMs = timeStampMs;
  task.kind = 0;
  task.width = kRequestSide;
  task.height = kRequestSide;
  task.viewKind = viewKind;
  task.square = 1;
  task.owner = owner;
  return task;
}

}  // namespace

// ---- the tile

ClipThumbnailWidget::ClipThumbnailWidget(const QString& sourcePath, std::shared_ptr<DetectedObject> clip,
                                         QWidget* parent)
    : QWidget(parent), clip_(std::move(clip)), sourcePath_(sourcePath), tileKind_(Clip) {
  image_ = placeholderImage(tileSize_);
  QSizePolicy policy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setCursor(Qt::PointingHandCursor);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  auto* topRow = new QHBoxLayout;
  subjectIconLabel_ = new QLabel(this);
  subjectIconLabel_->setMaximumSize(16, 16);
  subjectIconLabel_->setScaledContents(true);
  topRow->addWidget(subjectIconLabel_);
  topRow->addStretch();
  layout->addLayout(topRow);
  layout->addStretch();
  durationLabel_ = new QLabel(this);
  durationLabel_->setAlignment(Qt::AlignHCenter);
  durationLabel_->setAutoFillBackground(true);
  layout->addWidget(durationLabel_);

  if (clip_) {
    // A class without an icon leaves the label without a pixmap, and a tile built without a clip
    // gets neither icon nor duration text.
    const QString icon = subjectIcon(clip_->tn);
    if (!icon.isEmpty()) subjectIconLabel_->setPixmap(QPixmap(icon));
    durationLabel_->setText(durationText(clip_->et - clip_->st));
  }
  // Gives the duration label its ordinary colours. It has to follow the creation of the label,
  // since setPreviewing styles only a label that exists.
  setPreviewing(false);
}

// A file tile shows just its picture: it makes no icon or duration label, and the full path is in
// the tooltip.
ClipThumbnailWidget::ClipThumbnailWidget(const QString& path, QWidget* parent)
    : QWidget(parent), sourcePath_(path), tileKind_(MemberFile) {
  image_ = placeholderImage(tileSize_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setCursor(Qt::PointingHandCursor);
  setToolTip(path);
}

// Whole seconds, rounded down, with no hours field: 59999 ms gives "00:59" and 3725000 ms gives
// "62:05". Anything under a second, and zero or negative lengths, gives "00:01", so a clip never
// reads as having no length.
QString ClipThumbnailWidget::durationText(int64_t ms) {
  const int64_t s = ms > 0 ? ms / 1000 : 0;
  int64_t minutes = s / 60;
  int64_t seconds = s % 60;
  if (minutes == 0 && seconds == 0) seconds = 1;
  return QString::asprintf("%02lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(seconds));
}

QString ClipThumbnailWidget::subjectIcon(const std::string& className) {
  if (className == "person") return ":/panels/human_clip";
  if (className == "dog") return ":/panels/dog_clip";
  if (className == "car") return ":/panels/car_clip";
  if (className == "building") return ":/panels/building_clip";
  return QString();
}

// An empty image is ignored, so a failed load leaves the placeholder or the earlier picture in
// place.
void ClipThumbnailWidget::setImage(const QImage& image) {
  if (image.width() == 0 || image.height() == 0) return;
  image_ = image;
  update();
}

void ClipThumbnailWidget::setChecked(bool checked) {
  checked_ = checked;
  update();
}

// Changes only the duration band. The yellow outline follows the checked flag, so a caller that
// wants both has to call setChecked as well.
void ClipThumbnailWidget::setPreviewing(bool previewing) {
  previewing_ = previewing;
  // The duration reads over any picture: light on a dark band, dark on the
  // yellow band of the tile being previewed.
  if (durationLabel_)
    durationLabel_->setStyleSheet(previewing ? "QLabel { background: rgb(255, 210, 0); color: rgb(26, 26, 26); }"
                                             : "QLabel { background: rgb(30, 30, 30); color: white; }");
}

void ClipThumbnailWidget::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  // The style sheet's background first: drawn after the picture, it covered
  // it (a tile showed its clip's picture under the theme's dark fill).
  QStyleOption option;
  option.initFrom(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  painter.setRenderHints(QPainter::SmoothPixmapTransform);
  // A fully transparent brush, so that the outline polygon below does not fill over the picture.
  painter.setBrush(QColor(0, 0, 0, 0));
  QPixmap pixmap = QPixmap::fromImage(image_);
  pixmap.setDevicePixelRatio(2);
  // The whole image is stretched over the whole tile, whatever the proportions of the two.
  painter.drawPixmap(QRect(0, 0, width(), height()), pixmap, QRect(0, 0, image_.width(), image_.height()));
  // The last pixel column and row: in a tile 100 wide the right edge is drawn at 99, as at 100 it
  // would fall outside the widget.
  const int w = width() - 1;
  const int h = height() - 1;
  const QPoint outline[4] = {QPoint(0, 0), QPoint(w, 1), QPoint(w, h), QPoint(1, h)};
  // Checked wins over hovered, so a checked tile stays yellow under the mouse.
  const QColor colour = checked_ ? QColor(255, 210, 0) : hovered_ ? QColor(110, 110, 110) : QColor(70, 70, 70);
  painter.setPen(QPen(colour, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  painter.drawPolygon(outline, 4);
}

void ClipThumbnailWidget::enterEvent(QEvent* event) {
  hovered_ = true;
  update();
  QWidget::enterEvent(event);
}

void ClipThumbnailWidget::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QWidget::leaveEvent(event);
}

// ---- the strip

ClipThumbnailContainer::ClipThumbnailContainer(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(5, 0, 5, 5);
  layout->setSpacing(5);

  stripLayout_ = new QHBoxLayout;
  stripLayout_->setContentsMargins(0, 0, 0, 0);
  previousButton_ = new CustomButton(tr("Previous"), ":/panels/prev_clip", this);
  previousButton_->setFixedSize(15, 54);
  previousButton_->setButtonDisabled(false);
  tileList_ = new QListWidget(this);
  nextButton_ = new CustomButton(tr("Next"), ":/panels/next_clip", this);
  nextButton_->setFixedSize(15, 54);
  nextButton_->setButtonDisabled(false);
  stripLayout_->addWidget(previousButton_, 0);
  stripLayout_->addWidget(tileList_, 1);
  stripLayout_->addWidget(nextButton_, 0);

  tileList_->setFlow(QListView::LeftToRight);
  tileList_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  tileList_->setMinimumHeight(70);
  tileList_->setSpacing(5);
  tileList_->setMovement(QListView::Static);
  tileList_->setSelectionBehavior(QAbstractItemView::SelectItems);
  tileList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tileList_->setItemDelegate(new NoFocusDelegate(tileList_));
  tileList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  tileList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tileList_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

  previewCircle_ = new CircleLabel(30, this);
  previewCircle_->setObjectName("footage_member_preview");
  previewCircle_->setScaledContents(true);
  previewCircle_->setMaximumSize(60, 60);
  QSizePolicy circlePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  circlePolicy.setHeightForWidth(true);
  previewCircle_->setSizePolicy(circlePolicy);
  previewCircle_->setSelectable(false);
  previewCircle_->setStyleSheet("background: transparent;");

  selectAllBox_ = new QCheckBox(tr("Select All"), this);
  selectAllBox_->setCursor(Qt::PointingHandCursor);

  layout->addWidget(previewCircle_);
  layout->addWidget(selectAllBox_);
  layout->addLayout(stripLayout_);

  // Goes straight to the first tile, as the other button goes to the last one; neither moves by a
  // single tile.
  connect(previousButton_, &QPushButton::clicked, this, [this] {
    if (tileList_->count() > 0) tileList_->scrollToItem(tileList_->item(0), QAbstractItemView::PositionAtTop);
  });
  connect(nextButton_, &QPushButton::clicked, this, [this] {
    if (tileList_->count() > 1)
      tileList_->scrollToItem(tileList_->item(tileList_->count() - 1), QAbstractItemView::PositionAtBottom);
  });
  connect(tileList_, &QListWidget::itemClicked, this, &ClipThumbnailContainer::onClipThumbnailClicked);
  connect(tileList_, &QListWidget::itemDoubleClicked, this, &ClipThumbnailContainer::onClipThumbnailDoubleClicked);
  connect(previewCircle_, &CircleLabel::doubleClicked, this, &ClipThumbnailContainer::onPreviewThumbnailDoubleClicked);
  // toggled also fires when code changes the box, not just on a user's click. Code that only
  // brings the box in line with the tiles therefore goes through setSelectAllQuietly, or every
  // tile would be checked or unchecked here.
  connect(selectAllBox_, &QCheckBox::toggled, this, [this](bool checked) {
    onSelectAllThumbnails(checked);
    emit clipSelectionChanged();
  });
  // The slot has two overloads, so the one that takes the time stamp is named explicitly.
  connect(&AsyncThumbnailService::instance(), &AsyncThumbnailService::thumbnailReady, this,
          qOverload<QString, int, QObject*, int, int, qlonglong>(&ClipThumbnailContainer::onThumbnailImageReady));
}

ClipThumbnailContainer::~ClipThumbnailContainer() {
  // Cuts the link to the service first; the QObject destructor would do so only after this class's
  // own members are gone.
  disconnect(&AsyncThumbnailService::instance(), nullptr, this, nullptr);
}

int ClipThumbnailContainer::tileCount() const { return tileList_->count(); }

// A row out of range gives a null item, and so a null tile.
ClipThumbnailWidget* ClipThumbnailContainer::tile(int row) const { return tileOf(tileList_->item(row)); }

ClipThumbnailWidget* ClipThumbnailContainer::tileOf(QListWidgetItem* item) const {
  return item ? qobject_cast<ClipThumbnailWidget*>(tileList_->itemWidget(item)) : nullptr;
}

// Compares addresses and never looks into the item, so it can be asked about an item that may have
// been deleted since it was stored.
bool ClipThumbnailContainer::holdsItem(const QListWidgetItem* item) const {
  if (!item) return false;
  for (int i = 0; i < tileList_->count(); ++i)
    if (tileList_->item(i) == item) return true;
  return false;
}

void ClipThumbnailContainer::removeTiles() {
  for (int i = 0; i < tileList_->count(); ++i) {
    QListWidgetItem* item = tileList_->item(i);
    // Fetched before removeItemWidget, after which the item no longer leads to its widget.
    QWidget* widget = tileList_->itemWidget(item);
    if (!widget) continue;
    widget->disconnect();
    tileList_->removeItemWidget(item);
    delete widget;
  }
  tileList_->clear();
  // A click timer may still be running. With no pending item its timeout toggles nothing and only
  // recomputes the select-all box.
  pendingItem_ = nullptr;
}

bool ClipThumbnailContainer::beginFill(const QString& sourcePath, int kind) {
  removeTiles();
  // An empty path keeps the earlier one, which the preview circle sends when it is double-clicked.
  if (!sourcePath.isEmpty() && sourcePath != sourcePath_) sourcePath_ = sourcePath;
  // 0 for clips and 1 for files. onPreviewThumbnailDoubleClicked reads this back as the preview
  // type, so the two have to agree.
  previewCircle_->setData(kind);
  return true;
}

void ClipThumbnailContainer::addTile(ClipThumbnailWidget* tile) {
  // Made with the list as parent, the item appends itself, so tiles stand in the order of the
  // calls.
  auto* item = new QListWidgetItem(tileList_);
  item->setSizeHint(tile->sizeHint());
  tileList_->setItemWidget(item, tile);
  fetchImage(tile);
}

void ClipThumbnailContainer::fetchImage(ClipThumbnailWidget* tile) {
  ThumbnailTask task;
  if (tile->tileKind() == ClipThumbnailWidget::Clip && tile->clip()) {
    // The picture is the clip's middle frame: with 5 frames the index is 2, with 4 it is also 2. A
    // null entry there falls back to the start, as an empty list does.
    const auto& clip = *tile->clip();
    // A clip without frames is asked for at its start.
    const int64_t middle = clip.ss.empty() || !clip.ss[clip.ss.size() / 2] ? clip.st : clip.ss[clip.ss.size() / 2]->t;
    task = tileTask(tile->sourcePath(), clip.ti, middle, 1, this);
  } else {
    task = tileTask(tile->sourcePath(), 0, 0, 1, this);
  }
  // On a miss the image is null and the tile keeps its placeholder until the service reports the
  // result with this strip as owner.
  const QImage image = cachedThumbnailOrRequest(task);
  if (!image.isNull()) tile->setImage(image);
}

void ClipThumbnailContainer::setClips(const QString& sourcePath,
                                      const std::vector<std::shared_ptr<DetectedObject>>& clips) {
  // Nothing to show leaves the present tiles and path untouched rather than emptying the strip.
  if (clips.empty()) return;
  beginFill(sourcePath, 0);
  for (const auto& clip : clips) addTile(new ClipThumbnailWidget(sourcePath, clip));
  tileList_->setFlow(QListView::LeftToRight);
}

void ClipThumbnailContainer::setFiles(const QString& sourcePath, const QStringList& files) {
  if (files.isEmpty()) return;
  beginFill(sourcePath, 1);
  // Each tile carries its own file's path, while the path given to beginFill stays the one for the
  // whole group.
  for (const QString& file : files) addTile(new ClipThumbnailWidget(file));
  tileList_->setFlow(QListView::LeftToRight);
}

void ClipThumbnailContainer::loadClipData(const QString& sourcePath) {
  if (sourcePath.isEmpty()) return;
  const auto task = AnalysisTaskManager::instance().getAnalysisTask(sourcePath);
  if (!task) {
    LLOG(ERROR) << "failed to load clip data, getAnalysisTask() returns empty";
    return;
  }
  setClips(sourcePath, task->tracks);
  setPreviewVisible(true);
}

void ClipThumbnailContainer::setPreviewVisible(bool visible) {
  previewCircle_->setVisible(visible);
  if (!visible) return;
  AtelierApplication* app = AtelierApplication::instance();
  // The circle's picture comes from the application's current source group, not from the path the
  // strip was filled with. Without a group, or with an empty one, the circle is shown with the
  // picture it already has.
  const auto group = app ? app->currentSourceGroup() : nullptr;
  if (!group || group->pathCount() < 1) return;
  // The circle itself is the owner here, which keeps its result apart from those of the tiles.
  const QImage image = cachedThumbnailOrRequest(tileTask(group->paths().first(), 0, 1000, 0, previewCircle_));
  if (!image.isNull()) previewCircle_->setImage(image);
}

void ClipThumbnailContainer::clearClipSelection() {
  for (int i = 0; i < tileList_->count(); ++i)
    if (ClipThumbnailWidget* t = tile(i)) t->setChecked(false);
  // Quietly, because the tiles are already unchecked and no clipSelectionChanged should go out
  // from the box.
  setSelectAllQuietly(false);
}

std::vector<std::shared_ptr<DetectedObject>> ClipThumbnailContainer::selectedClips() const {
  std::vector<std::shared_ptr<DetectedObject>> clips;
  for (int i = 0; i < tileList_->count(); ++i) {
    ClipThumbnailWidget* t = tile(i);
    if (t && t->tileKind() == ClipThumbnailWidget::Clip && t->isChecked() && t->clip()) clips.push_back(t->clip());
  }
  return clips;
}

QStringList ClipThumbnailContainer::selectedFiles() const {
  QStringList files;
  for (int i = 0; i < tileList_->count(); ++i) {
    ClipThumbnailWidget* t = tile(i);
    if (t && t->tileKind() == ClipThumbnailWidget::MemberFile && t->isChecked()) files << t->sourcePath();
  }
  return files;
}

void ClipThumbnailContainer::setSelectAllQuietly(bool checked) {
  // The earlier blocking state is kept and put back, so a caller that had already blocked the
  // box's signals finds them still blocked.
  const bool blocked = selectAllBox_->blockSignals(true);
  selectAllBox_->setChecked(checked);
  selectAllBox_->blockSignals(blocked);
}

void ClipThumbnailContainer::onThumbnailImageReady(QString source_path, int clip_id, QObject* owner, int width,
                                                   int height, qlonglong timeStamps) {
  if (owner == previewCircle_) {
    const QImage image = takeFinishedThumbnail(source_path, clip_id, width, height, timeStamps);
    if (!image.isNull()) previewCircle_->setImage(image);
    return;
  }
  // Results asked for by other widgets are left in the service for their owners, since taking a
  // result removes it.
  if (owner != this) return;
  for (int i = 0; i < tileList_->count(); ++i) {
    ClipThumbnailWidget* t = tile(i);
    if (!t) continue;
    // Requests for file tiles all carry clip id 0, so only the path tells those tiles apart; clip
    // tiles are told apart by the clip's ti.
    const bool match = t->tileKind() == ClipThumbnailWidget::Clip ? (t->clip() && t->clip()->ti == clip_id)
                                                                  : t->sourcePath() == source_path;
    if (!match) continue;
    const QImage image = takeFinishedThumbnail(source_path, clip_id, width, height, timeStamps);
    if (!image.isNull()) t->setImage(image);
    return;
  }
}

void ClipThumbnailContainer::onThumbnailImageReady(QString source_path, int clip_id, QObject* owner, int width,
                                                   int height) {
  onThumbnailImageReady(source_path, clip_id, owner, width, height, 0);
}

void ClipThumbnailContainer::onClipThumbnailClicked(QListWidgetItem* item) {
  // The toggle itself is left to onItemClickedTimeout. While a double click is pending no timer is
  // started, so a click reported as part of it does not count as a new one.
  if (!doubleClickPending_) {
    pendingItem_ = item;
    QTimer::singleShot(kClickDelayMs, this, &ClipThumbnailContainer::onItemClickedTimeout);
  }
  emit clipSelectionChanged();
}

void ClipThumbnailContainer::onItemClickedTimeout() {
  // The timer of the double click's first click ends here: it clears the flag and leaves the
  // checked states as the double click set them.
  if (doubleClickPending_) {
    doubleClickPending_ = false;
    return;
  }
  if (holdsItem(pendingItem_))
    if (ClipThumbnailWidget* t = tileOf(pendingItem_)) t->setChecked(!t->isChecked());
  int checked = 0;
  for (int i = 0; i < tileList_->count(); ++i)
    if (ClipThumbnailWidget* t = tile(i); t && t->isChecked()) ++checked;
  // The box is on only when every tile is checked: 4 of 5 turns it off. The count test matters for
  // an empty strip, where 0 of 0 would otherwise count as all.
  setSelectAllQuietly(tileList_->count() > 0 && checked == tileList_->count());
}

void ClipThumbnailContainer::onSelectAllThumbnails(bool checked) {
  for (int i = 0; i < tileList_->count(); ++i)
    if (ClipThumbnailWidget* t = tile(i)) t->setChecked(checked);
}

void ClipThumbnailContainer::onClipThumbnailDoubleClicked(QListWidgetItem* item) {
  // Set before any return below, so that the first click's waiting toggle is dropped even when the
  // tile is already being previewed.
  doubleClickPending_ = true;
  ClipThumbnailWidget* chosen = tileOf(item);
  if (!chosen) {
    emit clipSelectionChanged();
    return;
  }
  if (chosen->isPreviewing()) return;
  if (chosen->tileKind() == ClipThumbnailWidget::Clip) {
    // A shared pointer of its own, so the clip stays alive through the signal even if a receiver
    // refills the strip.
    const auto clip = chosen->clip();
    if (!clip) return;
    // Set before the signal goes out, so that receivers already find the new preview type in the
    // application.
    setCurrentPreviewType(PlayerPreviewType::kFarsightClip);
    emit previewingClipChanged(chosen->sourcePath(), static_cast<qulonglong>(clip->ti),
                               static_cast<qulonglong>(clip->st), static_cast<qulonglong>(clip->et),
                               PlayerPreviewType::kFarsightClip);
    for (int i = 0; i < tileList_->count(); ++i) {
      ClipThumbnailWidget* t = tile(i);
      if (!t) continue;
      // The previewed clip becomes the only checked tile, and any earlier choice of several is
      // dropped.
      const bool same = t->clip() && t->clip()->ti == clip->ti;
      t->setPreviewing(same);
      t->setChecked(same);
    }
  } else {
    setCurrentPreviewType(PlayerPreviewType::kPhotoGroupItem);
    // A file has no clip id, start or end, so all three go out as 0.
    emit previewingClipChanged(chosen->sourcePath(), 0, 0, 0, PlayerPreviewType::kPhotoGroupItem);
    for (int i = 0; i < tileList_->count(); ++i) {
      ClipThumbnailWidget* t = tile(i);
      if (!t) continue;
      const bool same = t->sourcePath() == chosen->sourcePath();
      t->setPreviewing(same);
      t->setChecked(same);
    }
  }
  emit clipSelectionChanged();
}

void ClipThumbnailContainer::onPreviewThumbnailDoubleClicked() {
  // The kind stored by beginFill serves as the preview type, and the zeros in the signal stand for
  // the whole footage rather than one clip.
  const int kind = previewCircle_->data().toInt();
  setCurrentPreviewType(kind);
  setSelectAllQuietly(false);
  emit previewingClipChanged(sourcePath_, 0, 0, 0, kind);
}

void ClipThumbnailContainer::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  // A QWidget subclass does not paint its style sheet background by itself; this call draws it.
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

}  // namespace atelier
