/*
 * Builds the footage panel and keeps its two views, a tree list and a thumbnail grid, in step. New
 * groups, filters, highlights and removals go to both views, while the selection is read from the
 * one that WorkspaceSettings names as current. A placeholder fills the stack until the first
 * groups arrive and again after the list is cleared. Choosing a file or clip turns its path into a
 * PreviewFilePath by way of its source group and emits previewFile. Favourite marks and analyses
 * work on the current selection, the latter through the buttons of FarsightEntryManager.
 */
#include "widgets/footage/footage_list_panel.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleOption>
#include <QUrl>
#include <QVBoxLayout>
#include <type_traits>

#include "app/atelier_application.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "footage_events.h"
#include "llog/llog.h"
#include "meta_data/metadata_cache.h"
#include "meta_data/video_meta_data.h"
#include "models/analytics/event_tracker.h"
#include "models/footage_type.h"
#include "models/hdr_merge_errors.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/workspace_settings.h"
#include "thumbnail/async_thumbnail_service.h"
#include "utilities/helpers.h"
#include "widgets/custom_button.h"
#include "widgets/farsight_entry_button.h"
#include "widgets/footage/farsight_entry_manager.h"
#include "widgets/footage/footage_list_placeholder.h"
#include "widgets/footage/footage_list_widget.h"
#include "widgets/footage/footage_menu_actions.h"
#include "widgets/footage/footage_thumbnail_container.h"
#include "widgets/item_delegates.h"
#include "widgets/waiting_spinner_widget.h"

namespace atelier {

namespace {

// The filter value is stored on the entry itself, so a click is understood without looking at the
// translated text or the row number.
constexpr int kFilterRole = Qt::UserRole + 1;

// May return null, so the callers below test it before using it.
AtelierApplication* app() { return AtelierApplication::instance(); }

// Null when there is no application, no group manager or no group for the path; callers need one
// test for all three.
std::shared_ptr<SourceGroup> groupOf(const QString& path) {
  const auto registry = app() ? app()->sourceGroupManager() : nullptr;
  return registry ? registry->getSourceGroup(path) : nullptr;
}

// The group of a footage to preview; an E line when there is none.
std::shared_ptr<SourceGroup> previewGroupOf(const QString& path) {
  const auto group = groupOf(path);
  if (!group) LLOG(ERROR) << "Source group is empty: " << path.toLocal8Bit().constData();
  return group;
}

// Groups of these two types are previewed as one picture under the group path. Other groups are
// previewed through a file of theirs.
bool isMergedPhotoGroup(int footageType) {
  return footageType == FootageType::kPhotoHdr || footageType == FootageType::kPhotoSuperNight;
}

void setCurrentPreviewType(int type) {
  if (app()) app()->setCurrentPreviewType(type);
}

QPushButton* viewModeButton(const QString& tip, const QString& icon, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setFixedSize(16, 16);
  button->setIcon(QIcon(icon));
  button->setCursor(Qt::PointingHandCursor);
  button->setToolTip(tip);
  return button;
}

CustomButton* imageButton(const QString& tip, const QString& icon, QWidget* parent) {
  auto* button = new CustomButton(tip, icon, parent);
  button->setFixedSize(16, 16);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

}  // namespace

// Creates the sections from bottom to top, stacks them in display order and then connects them.
// The panel starts in its empty state, with the placeholder shown, the filter disabled and the
// view mode buttons hidden.
FootageListPanel::FootageListPanel(QWidget* parent) : QWidget(parent) {
  setMinimumWidth(250);
  setObjectName("footage_list_panel");
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 2, 0);

  thumbnailModeButton_ = viewModeButton(tr("Thumbnail Mode"), ":/panels/thumbnail", this);
  listModeButton_ = viewModeButton(tr("List Mode"), ":/panels/list", this);
  // Must come after both buttons are created, since the call uses both pointers.
  setViewModeButtonsVisible(false, true);

  deleteButton_ = imageButton(tr("Delete Footage"), ":/panels/delete", this);

  pluginSection_ = new QWidget(this);
  pluginSection_->setObjectName("footage_plugin_section");
  pluginSection_->setFixedHeight(48);
  auto* pluginLayout = new QHBoxLayout(pluginSection_);
  pluginLayout->setContentsMargins(5, 2, 2, 5);
  premiereButton_ = new QPushButton(QIcon(":/panels/premiere"), tr("Adobe Premiere"), pluginSection_);
  premiereButton_->setCursor(Qt::PointingHandCursor);
  premiereButton_->setIconSize(QSize(24, 24));
  premiereButton_->setToolTip(tr("Open Adobe Premiere Tutorial"));
  pluginLayout->addWidget(premiereButton_, 0, Qt::AlignLeft);

  tailSection_ = new QWidget(this);
  tailSection_->setObjectName("footage_tail_section");
  tailSection_->setFixedHeight(32);
  auto* tailLayout = new QHBoxLayout(tailSection_);
  tailLayout->setSpacing(0);
  tailLayout->addWidget(thumbnailModeButton_, 0, Qt::AlignLeft);
  tailLayout->addWidget(listModeButton_, 0, Qt::AlignLeft);
  tailLayout->addStretch();
  tailLayout->addWidget(deleteButton_, 0, Qt::AlignRight);

  filterSection_ = new QWidget(this);
  filterSection_->setObjectName("footage_filter_section");
  filterSection_->setFixedHeight(32);
  // There is nothing to filter yet. addSourceGroups enables the section and onFootageListCleared
  // disables it again.
  filterSection_->setEnabled(false);
  auto* filterLayout = new QHBoxLayout(filterSection_);
  filterLayout->setContentsMargins(8, 0, 0, 0);
  filterList_ = new QListWidget(filterSection_);
  filterList_->setObjectName("footage_filter_list");
  filterList_->setItemDelegate(new NoFocusDelegate(filterList_));
  filterList_->setSelectionBehavior(QAbstractItemView::SelectItems);
  filterList_->setSelectionMode(QAbstractItemView::SingleSelection);
  filterList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  filterList_->setDragDropMode(QAbstractItemView::NoDragDrop);
  filterList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  filterList_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  filterList_->setFlow(QListView::LeftToRight);
  const std::pair<QString, int> filters[] = {
      {tr("All"), All}, {tr("Photos"), Photos}, {tr("Videos"), Videos}, {tr("Collection"), Favourites}};
  for (const auto& [text, value] : filters) {
    // Passing the list as parent also appends the entry, so the order of the array is the order on
    // screen. All must stay first: the start and the reset after clearing both select item 0.
    auto* entry = new QListWidgetItem(text, filterList_);
    entry->setData(kFilterRole, value);
  }
  filterList_->item(0)->setSelected(true);
  filterLayout->addWidget(filterList_, 0, Qt::AlignLeft);

  titleLabel_ = new QLabel(tr("Footage"), this);
  importButton_ = imageButton(tr("Import more footage"), ":/panels/add_footage", this);
  importButton_->setButtonDisabled(false);
  favouriteButton_ = imageButton(tr("Like/Unlike favourite"), ":/panels/like", this);

  headerSection_ = new QWidget(this);
  headerSection_->setObjectName("footage_header_section");
  headerSection_->setFixedHeight(32);
  auto* headerLayout = new QHBoxLayout(headerSection_);
  headerLayout->setSpacing(5);
  headerLayout->setContentsMargins(5, 0, 5, 0);
  headerLayout->addWidget(titleLabel_, 0, Qt::AlignLeft);
  headerLayout->addStretch();
  headerLayout->addWidget(importButton_, 0, Qt::AlignRight);
  headerLayout->addWidget(favouriteButton_, 0, Qt::AlignRight);

  viewStack_ = new QStackedWidget(this);
  viewStack_->setObjectName("footage_stacked_widget_container");
  treeList_ = new FootageTreeWidget(viewStack_);
  placeHolder_ = new FootageListPlaceHolder(viewStack_);
  thumbnailGrid_ = new FootageThumbnailContainer(viewStack_);
  viewStack_->addWidget(treeList_);
  viewStack_->addWidget(placeHolder_);
  viewStack_->addWidget(thumbnailGrid_);
  viewStack_->setCurrentWidget(placeHolder_);

  // The header, filter, tail and plugin sections have fixed heights of 32, 32, 32 and 48, together
  // 144, and there is no spacing. The view stack takes the rest: 456 of a panel 600 high.
  layout->addWidget(headerSection_);
  layout->addWidget(filterSection_);
  layout->addWidget(viewStack_);
  layout->addWidget(tailSection_);
  layout->addWidget(pluginSection_);

  connect(thumbnailModeButton_, &QPushButton::clicked, this, &FootageListPanel::onThumbnailModeClicked);
  connect(listModeButton_, &QPushButton::clicked, this, &FootageListPanel::onListModeClicked);
  connect(deleteButton_, &QPushButton::clicked, this, &FootageListPanel::onDeleteFootageClicked);
  connect(premiereButton_, &QPushButton::clicked, this, &FootageListPanel::onPremiereTutorialClicked);
  connect(filterList_, &QListWidget::itemClicked, this, &FootageListPanel::onFootageFilterClicked);
  connect(importButton_, &QPushButton::clicked, this, &FootageListPanel::importFootageClicked);
  connect(favouriteButton_, &QPushButton::clicked, this, &FootageListPanel::onBatchMarkFavouriteTriggered);

  // The two views report the same choices under the same names.
  const auto connectView = [this](auto* view) {
    using View = std::remove_pointer_t<decltype(view)>;
    // The signals are named through the view's own class, so both classes must declare all of
    // these with fitting arguments; a signal missing from one of them stops the build.
    connect(view, &View::clearAllTriggered, this, &FootageListPanel::onFootageListCleared);
    connect(view, &View::singleExportTriggered, this, &FootageListPanel::startExportClicked);
    connect(view, &View::batchExportTriggered, this, &FootageListPanel::startBatchExportClicked);
    connect(view, &View::filePropertyTriggered, this, &FootageListPanel::viewProperties);
    connect(view, &View::prepareRemoveFootage, this, &FootageListPanel::onPrepareRemoveFootage);
    connect(view, &View::itemSelectionChanged, this, &FootageListPanel::onSelectionChanged);
    connect(view, &View::batchScenepickTriggered, this, &FootageListPanel::onBatchScenepickTriggered);
    connect(view, &View::batchMarkFavouriteTriggered, this, &FootageListPanel::onBatchMarkFavouriteTriggered);
    connect(view, &View::openWithFCPXTriggered, this, &FootageListPanel::onOpenWithFCPXTriggered);
    connect(view, &View::previewingFileChanged, this, &FootageListPanel::onPreviewingFileChanged);
  };
  connectView(treeList_);
  connectView(thumbnailGrid_);
  connect(placeHolder_, &FootageListPlaceHolder::importClicked, this, &FootageListPanel::importFootageClicked);

  AnalysisTaskManager& analyses = AnalysisTaskManager::instance();
  FarsightEntryManager& entries = FarsightEntryManager::instance();
  // Both ends are shared objects that outlive a panel. Without UniqueConnection a second panel
  // would add the same connections again, and each report would be handled twice, recording the
  // finish event twice as well.
  connect(&analyses, &AnalysisTaskManager::analysisStarted, &entries, &FarsightEntryManager::onFarsightAnalysisStarted,
          Qt::UniqueConnection);
  connect(&analyses, &AnalysisTaskManager::analysisFinished, &entries,
          &FarsightEntryManager::onFarsightAnalysisFinished, Qt::UniqueConnection);
  connect(&analyses, &AnalysisTaskManager::analysisProgress, &entries,
          &FarsightEntryManager::onFarsightAnalysisProgress, Qt::UniqueConnection);
}

// Asks for the minimum width but for the height the panel has now, so the hint causes no change of
// height.
QSize FootageListPanel::sizeHint() const { return QSize(250, height()); }

// Finds the entry by its stored value; null when no entry carries it.
QListWidgetItem* FootageListPanel::filterEntry(int filter) const {
  for (int i = 0; i < filterList_->count(); ++i)
    if (filterList_->item(i)->data(kFilterRole).toInt() == filter) return filterList_->item(i);
  return nullptr;
}

void FootageListPanel::recordPreview(const QString& path) {
  auto properties = makeEventProperties();
  // Looks at the record of the preview before this one, so a caller that replaces previewRecord_
  // must call this first.
  properties->addProperty("has_preceeding_file", !previewRecord_.firstPath().isEmpty());
  EventTracker::instance().trackWithPropertiesAndData(properties, AnalyticsSession::instance().fileProperties(path),
                                                      footage_event::kPreviewFootage);
}

void FootageListPanel::showToast(const QString& text) {
  if (app()) app()->showToast({0, text, 1000});
}

void FootageListPanel::addSourceGroups(const QVector<std::shared_ptr<SourceGroup>>& groups) {
  // The first group decides what is previewed, so a batch that is empty or starts with a null
  // group is dropped whole.
  if (groups.isEmpty() || !groups.first()) return;
  const auto& first = groups.first();
  PreviewFilePath record;
  record.paths = first->paths();
  // An HDR group of three shots gets all three in paths and the group path as its name, so it
  // opens as one picture. For other groups the name is the first file.
  if (isMergedPhotoGroup(first->footageType())) {
    record.type = PreviewKind::kPhotoGroup;
    record.name = first->groupPath();
    setCurrentPreviewType(PlayerPreviewType::kPhotoGroup);
  } else {
    record.type = PreviewKind::kFile;
    record.name = record.firstPath();
    setCurrentPreviewType(PlayerPreviewType::kSingleFile);
  }
  // The preview is not loaded again when it already shows this item. The steps below still run,
  // since the new rows have to be added either way.
  if (!app() || record.name != app()->currentPreview().name) emit previewFile(record);

  const bool gridMode = WorkspaceSettings::instance().footageViewMode() == 1;
  if (gridMode)
    viewStack_->setCurrentWidget(thumbnailGrid_);
  else
    viewStack_->setCurrentWidget(treeList_);
  // The icons are left alone here because updateViewModeButtons sets them right after, according
  // to the active mode.
  setViewModeButtonsVisible(true, false);
  updateViewModeButtons(gridMode);

  // Both views get the groups, whichever is shown, so that switching modes needs no rebuild. The
  // rows have to be there before the highlight below can find them.
  treeList_->addSourceGroups(groups);
  thumbnailGrid_->addSourceGroups(groups);

  // A photo sequence is marked by its group path, although the preview plays its first file.
  const QString marked = first->isPhotoSequence() ? first->groupPath() : record.name;
  treeList_->highlightPreviewingFile(marked);
  thumbnailGrid_->highlightPreviewingFile(marked);
  filterSection_->setEnabled(true);
  recordPreview(record.name);
}

void FootageListPanel::onPreviewingFileChanged(QString file_path) {
  // The path may name a file or a whole group. A path without a known group changes nothing beyond
  // the error line.
  const auto group = previewGroupOf(file_path);
  if (!group) return;
  PreviewFilePath record;
  record.paths = group->paths();
  QString marked = file_path;
  // Tested before the group type, so one shot picked out of an HDR group opens as that single file
  // and not as the merged picture.
  if (QFileInfo(file_path).isFile()) {
    record.name = file_path;
    record.type = PreviewKind::kFile;
    setCurrentPreviewType(PlayerPreviewType::kSingleFile);
  } else if (isMergedPhotoGroup(group->footageType())) {
    record.name = file_path;
    record.type = PreviewKind::kPhotoGroup;
    setCurrentPreviewType(PlayerPreviewType::kPhotoGroup);
  } else {
    // A group that is not merged has no picture of its own. Its row stays marked by the group path
    // while the preview opens the first file, so a sequence of 200 photos starts at photo 1.
    marked = group->groupPath();
    record.name = record.firstPath();
    record.type = PreviewKind::kFile;
    setCurrentPreviewType(PlayerPreviewType::kPhotoGroupItem);
  }
  thumbnailGrid_->highlightPreviewingFile(marked);
  treeList_->highlightPreviewingFile(marked);
  // Has to run before previewRecord_ is replaced; otherwise the event would see the new file as
  // its own predecessor.
  recordPreview(marked);
  previewRecord_ = record;
  emit previewFile(record);
}

void FootageListPanel::onPreviewingClipChanged(QString file_path, qulonglong clip_id, qulonglong start_ms,
                                               qulonglong end_ms, int type) {
  // Unlike onPreviewingFileChanged, this leaves the highlights and the current preview type as
  // they are and records no event. It fills in the clip's range and number and passes the record
  // on.
  if (file_path.isEmpty()) return;
  const auto group = previewGroupOf(file_path);
  if (!group) return;
  PreviewFilePath record;
  record.paths = group->paths();
  record.name = type == PlayerPreviewType::kPhotoGroup ? group->groupPath() : file_path;
  record.startMs = static_cast<int64_t>(start_ms);
  record.endMs = static_cast<int64_t>(end_ms);
  record.clipId = static_cast<int64_t>(clip_id);
  // Types other than a farsight clip or a photo group are treated as a plain file.
  record.type = type == PlayerPreviewType::kFarsightClip  ? PreviewKind::kFarsightClip
                : type == PlayerPreviewType::kPhotoGroup ? PreviewKind::kPhotoGroup
                                                         : PreviewKind::kFile;
  previewRecord_ = record;
  emit previewFile(record);
}

void FootageListPanel::onThumbnailModeClicked() { switchViewMode(true); }

void FootageListPanel::onListModeClicked() { switchViewMode(false); }

void FootageListPanel::switchViewMode(bool gridMode) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  const int mode = gridMode ? 1 : 0;
  // A click on the mode already active ends here, so it records no event and leaves the selection
  // untouched.
  if (settings.footageViewMode() == mode) return;
  auto properties = makeEventProperties();
  properties->addProperty("footage_view_mode", mode);
  EventTracker::instance().trackWithProperties(properties, footage_event::kFootageViewModeChanged);
  viewStack_->setCurrentWidget(gridMode ? static_cast<QWidget*>(thumbnailGrid_) : treeList_);
  // From here on selectedFiles() answers for the new view, which does not have the selection yet.
  // That is why the lines below ask the old view by name.
  settings.setFootageViewMode(mode);
  updateViewModeButtons(gridMode);
  // The selection follows into the view now shown.
  if (gridMode)
    thumbnailGrid_->selectFiles(treeList_->selectedFiles(), true);
  else
    treeList_->selectFiles(thumbnailGrid_->selectedFiles());
}

void FootageListPanel::updateViewModeButtons(bool gridMode) {
  // The icon ending in p marks the active mode, so exactly one of the two buttons carries it.
  listModeButton_->setIcon(QIcon(gridMode ? ":/panels/list" : ":/panels/listp"));
  thumbnailModeButton_->setIcon(QIcon(gridMode ? ":/panels/thumbnailp" : ":/panels/thumbnail"));
}

void FootageListPanel::setViewModeButtonsVisible(bool visible, bool resetIcons) {
  // With visible false the icons ending in d are set as well. Callers that set the icons
  // themselves pass false for resetIcons.
  if (resetIcons) {
    listModeButton_->setIcon(QIcon(visible ? ":/panels/list" : ":/panels/listd"));
    thumbnailModeButton_->setIcon(QIcon(visible ? ":/panels/thumbnail" : ":/panels/thumbnaild"));
  }
  listModeButton_->setVisible(visible);
  thumbnailModeButton_->setVisible(visible);
}

void FootageListPanel::onFootageFilterClicked(QListWidgetItem* item) {
  if (!item || !app()) return;
  const int filter = item->data(kFilterRole).toInt();
  // Clicking the active filter again would only repeat the work in both views.
  if (filter == app()->currentFootageFilter()) return;
  // The application holds the current filter, which onBatchMarkFavouriteTriggered reads later to
  // decide whether the views need filtering again.
  app()->setCurrentFootageFilter(filter);
  treeList_->applyFilter(filter);
  thumbnailGrid_->applyFilter(filter);
}

void FootageListPanel::onSelectionChanged() {
  emit footageSelectionChanged();
  // Signals from either view arrive here, but the buttons follow the selection of the view in use.
  const QStringList selected = selectedFiles();
  deleteButton_->setButtonDisabled(selected.isEmpty());
  favouriteButton_->setButtonDisabled(selected.isEmpty());
  if (selected.isEmpty()) {
    favouriteButton_->setIconPath(":/panels/like");
  } else if (selected.size() == 1) {
    // If the file has no group, the icon stays as it was.
    if (const auto group = groupOf(selected.first()))
      favouriteButton_->setIconPath(isFavouriteProject(group->projectSettings()) ? ":/panels/unlike"
                                                                                : ":/panels/like");
  } else {
    // The icon offers removal only when the whole selection is marked: with 2 of 3 marked it still
    // shows like, and a click then marks all three.
    int marked = 0;
    for (const QString& path : selected)
      if (isFavouriteFootage(path)) ++marked;
    favouriteButton_->setIconPath(marked == selected.size() ? ":/panels/unlike" : ":/panels/like");
  }
}

bool FootageListPanel::removeFromViews(const QStringList& paths) {
  // The tree goes first and can turn the removal down. In that case the grid is not touched, so
  // the two views keep the same files.
  if (!treeList_->removeFootages(paths)) return false;
  thumbnailGrid_->removeFootages(paths);
  return true;
}

void FootageListPanel::onDeleteFootageClicked() { removeFootages(selectedFiles()); }

void FootageListPanel::removeFootages(const QStringList& paths) { removeFromViews(paths); }

void FootageListPanel::onPrepareRemoveFootage(QStringList footage_to_remove) {
  removeFromViews(footage_to_remove);
  util::removeHdrMergeErrors(util::hdrMergeErrors(), footage_to_remove);
}

void FootageListPanel::removeCurrentFootage() {
  // Works on the tree's current row, which is not the same as the selection; without a current row
  // nothing happens.
  QTreeWidgetItem* row = treeList_->currentItem();
  if (row) removeFootages({row->data(0, FootageTreeWidget::kPathRole).toString()});
}

void FootageListPanel::onFootageListCleared() {
  // The tree can refuse. Then nothing below runs, and the grid, the preview and the filter stay as
  // they are.
  if (!treeList_->OnClearFootage()) return;
  AsyncThumbnailService::instance().clearTimelineTasks();
  thumbnailGrid_->clearFootage();
  viewStack_->setCurrentWidget(placeHolder_);
  setViewModeButtonsVisible(false, true);
  // The empty record also matters for the next import: addSourceGroups compares names with the
  // current preview, and a file imported again must count as new.
  if (app()) app()->setCurrentPreview(PreviewFilePath());
  filterList_->clearSelection();
  // Selecting an entry from code does not emit itemClicked, so onFootageFilterClicked is not
  // called. The filter value is therefore reset separately below.
  filterList_->item(0)->setSelected(true);
  if (app()) app()->setCurrentFootageFilter(All);
  filterSection_->setEnabled(false);
  util::clearHdrMergeErrors(util::hdrMergeErrors());
  emit footageListCleared();
}

QStringList FootageListPanel::selectedFiles() const {
  // Mode 1 is the grid; any other value reads the tree. The hidden view may hold a different
  // selection, which is ignored.
  return WorkspaceSettings::instance().footageViewMode() == 1 ? thumbnailGrid_->selectedFiles()
                                                              : treeList_->selectedFiles();
}

void FootageListPanel::selectAll() {
  treeList_->selectAllFootage();
  thumbnailGrid_->setAllSelected(true);
}

void FootageListPanel::setEditingEnabled(bool enabled) {
  deleteButton_->setButtonDisabled(!enabled);
  favouriteButton_->setButtonDisabled(!enabled);
  premiereButton_->setEnabled(enabled);
}

// Both views are given the same groups, so asking the tree is enough, even while the grid is
// shown.
bool FootageListPanel::containsFile(const QString& path) const { return treeList_->containsFile(path); }

void FootageListPanel::focusFootageList() { treeList_->focusFirstSelected(); }

void FootageListPanel::clearSelection() {
  // With the signals blocked, clearing does not reach onSelectionChanged and no
  // footageSelectionChanged goes out. The earlier block state is put back instead of false, so a
  // block set by the caller stays in force.
  bool blocked = treeList_->blockSignals(true);
  treeList_->clearSelection();
  treeList_->blockSignals(blocked);
  blocked = thumbnailGrid_->blockSignals(true);
  thumbnailGrid_->setAllSelected(false);
  thumbnailGrid_->blockSignals(blocked);
}

void FootageListPanel::OnEnterSeekline() {
  // Created on first use as a child of the panel, then hidden and shown again. It sits in no
  // layout, so its size is set here and in resizeEvent.
  if (!seeklineOverlay_) seeklineOverlay_ = new SeeklineTransparentOverlay(this);
  seeklineOverlay_->resize(size());
  seeklineOverlay_->show();
  // Sections created or raised later could otherwise lie above the overlay.
  seeklineOverlay_->raise();
}

void FootageListPanel::OnExitSeekline() {
  if (seeklineOverlay_) seeklineOverlay_->hide();
}

// ---- batch actions on the selection

void FootageListPanel::onBatchMarkFavouriteTriggered() {
  const QStringList selected = selectedFiles();
  if (selected.isEmpty()) return;
  QVector<std::shared_ptr<SourceGroup>> groups;
  int marked = 0;
  for (const QString& path : selected) {
    const auto group = groupOf(path);
    // Files without a group or project settings have nowhere to keep a mark and are skipped.
    if (!group || !group->projectSettings()) continue;
    groups << group;
    if (isFavouriteProject(group->projectSettings())) ++marked;
  }
  // One choice holds for the whole selection: with 1 of 3 marked all three become favourites, and
  // with 3 of 3 all lose the mark.
  const bool mark = marked != selected.size();
  QStringList unsaved;
  for (const auto& group : groups) {
    if (const auto prefs = group->projectSettings()->stitchingPrefs()) prefs->favourite = mark;
    // A failed save does not stop the loop. The file names are collected and shown in one message
    // at the end.
    if (!group->saveProjectSettings()) unsaved << QFileInfo(group->groupPath()).fileName();
    auto properties = makeEventProperties();
    properties->addProperty("status", mark);
    EventTracker::instance().trackWithPropertiesAndData(
        properties, AnalyticsSession::instance().fileProperties(group->groupPath()), footage_event::kClickAddFavourite);
  }
  // With the favourites filter active, a changed mark can change which rows belong in the view, so
  // the filter is applied again.
  if (app() && app()->currentFootageFilter() == Favourites) {
    treeList_->applyFilter(Favourites);
    thumbnailGrid_->applyFilter(Favourites);
  }
  thumbnailGrid_->refreshFavouriteMarks();
  // The marks stay in memory; the toast says which project file kept the old
  // one, and the button keeps offering the same action.
  if (!unsaved.isEmpty()) {
    showToast(tr("Failed to save the favourite mark of %1").arg(unsaved.join(", ")));
    return;
  }
  if (mark) {
    showToast(tr("Added to favourite list successfully"));
    favouriteButton_->setIconPath(":/panels/unlike");
  } else {
    showToast(tr("Removed from favourite list successfully"));
    favouriteButton_->setIconPath(":/panels/like");
  }
}

void FootageListPanel::onBatchScenepickTriggered(bool start_scenepick) {
  const QStringList selected = selectedFiles();
  if (selected.isEmpty()) return;
  QStringList candidates;
  for (const QString& path : selected) {
    const auto group = groupOf(path);
    // Photos, unsupported videos and files without a group drop out here, for starting and
    // cancelling alike.
    if (group && group->isVideo() && supportsScenepick(path)) candidates << path;
  }
  FarsightEntryManager& entries = FarsightEntryManager::instance();
  if (!start_scenepick) {
    entries.cancelAnalyses(candidates);
    return;
  }
  for (const QString& path : candidates) {
    auto* button = qobject_cast<FarsightEntryButton*>(entries.entryWidget(path, 1));
    // click() takes the same path as a click by the user, event and queue included, and does
    // nothing on a disabled button. The Idle test is needed because a click on a queued or running
    // button would ask to cancel it. With four idle videos the first goes to analysis, and the
    // others wait while it is unfinished.
    if (button && button->status() == FarsightEntryManager::Idle) button->click();
  }
}

void FootageListPanel::onOpenWithFCPXTriggered(QStringList source_paths) {
  if (!source_paths.isEmpty()) emit openWithFCPXTriggered(source_paths);
}

void FootageListPanel::onPremiereTutorialClicked() {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  const QString address =
      util::Helpers::isChineseLanguage() ? settings.premiereTutorialUrlZh() : settings.premiereTutorialUrl();
  auto properties = makeEventProperties();
  properties->addProperty("open_target", std::string("pr_web"));
  // Recorded before the browser is tried, so the event counts the click even when opening fails.
  EventTracker::instance().trackWithProperties(properties, footage_event::kOpenWithOtherApps);
  if (!QDesktopServices::openUrl(QUrl(address))) showToast(tr("The browser could not be opened"));
}

// ---- widget events

void FootageListPanel::paintEvent(QPaintEvent*) {
  // A QWidget subclass does not draw its style sheet background by itself; drawing PE_Widget here
  // makes the rules for footage_list_panel show.
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void FootageListPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The overlay is in no layout, so it has to be told about the new size to keep covering the
  // panel.
  if (seeklineOverlay_) seeklineOverlay_->resize(size());
}

void FootageListPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  // While the placeholder is shown, a double click that reaches the panel asks for an import, as
  // the placeholder's own signal does.
  if (!treeList_->isVisible()) emit importFootageClicked();
  QWidget::mouseDoubleClickEvent(event);
}

}  // namespace atelier
