/*
 * Builds a side panel with an export strip above three tabs and passes on what the tab pages
 * report. Depending on the signal, a report becomes a call on the player canvas's render delegate,
 * an analytics event, a signal of the panel itself, or a mix of these. Tables of member pointers
 * hold the regular pairings, and connectPages turns them into connections once, after the pages
 * have been created. In the other direction, updateForPreview hands the previewed file's path to
 * the pages. A lazily created overlay covers the whole panel between OnEnterSeekline and
 * OnExitSeekline.
 */
#include "docks/stitching_control_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "docks/base_setting_tab_page.h"
#include "docks/dock_support.h"
#include "docks/file_info_dock.h"
#include "docks/media_process_docks.h"
#include "models/analytics/event_tracker.h"
#include "models/workspace_settings.h"
#include "project/rendering/project_render_delegate.h"
#include "widgets/custom_button.h"
#include "widgets/player_canvas.h"
#include "widgets/toast_widget.h"
#include "widgets/waiting_spinner_widget.h"

namespace atelier {
namespace {

// The relays of the pages' reports: a render request of the delegate
// (skipped without one), then a usage event and a panel signal where the
// entry names them.
template <typename Page>
struct BoolRelay {
  void (Page::*signal)(bool);
  void (ProjectRenderDelegate::*request)(bool);
  int event;  // a usage event with "enable" = the value, or -1
};

// Unlike BoolRelay this form has no event number. Its panel signal goes out after the request, so
// listeners run once the delegate has been told.
template <typename Page>
struct PlainRelay {
  void (Page::*signal)();
  void (ProjectRenderDelegate::*request)();
  void (StitchingControlPanel::*then)();  // a panel signal, or null
};

// Toggling stabilization is the one entry here that is also counted, as event 44; the -1 of the
// others ends their handler right after the delegate call.
const BoolRelay<BaseSettingTabPage> kBaseBoolRelays[] = {
    {&BaseSettingTabPage::useStabilizationToggled, &ProjectRenderDelegate::SetStabilizationEnabled, 44},
    {&BaseSettingTabPage::useLockDirectionToggled, &ProjectRenderDelegate::SetLockDirectionEnabled, -1},
    {&BaseSettingTabPage::logoEnabled, &ProjectRenderDelegate::SetLogoEnabled, -1},
};

const BoolRelay<MediaProcessTabPage> kMediaBoolRelays[] = {
    {&MediaProcessTabPage::useColorEnhancementToggled, &ProjectRenderDelegate::SetColorEnhancementEnabled, -1},
    {&MediaProcessTabPage::underWaterCorrectionToggled, &ProjectRenderDelegate::SetUnderWaterCorrectionEnabled, -1},
};

const PlainRelay<BaseSettingTabPage> kBasePlainRelays[] = {
    {&BaseSettingTabPage::logoSizeChanged, &ProjectRenderDelegate::OnLogoSizeChanged, nullptr},
    {&BaseSettingTabPage::logolocationChanged, &ProjectRenderDelegate::OnLogoLocationChanged, nullptr},
    {&BaseSettingTabPage::projectionTypeChanged, &ProjectRenderDelegate::OnProjectionTypeChanged,
     &StitchingControlPanel::projectionTypeChanged},
};

// Stitching changes that rebuild the player's offset without recalibrating.
void (BaseSettingTabPage::*const kOffsetToggles[])(bool) = {
    &BaseSettingTabPage::dynamicStitchingToggled,
    &BaseSettingTabPage::imageFusionToggled,
    &BaseSettingTabPage::skykitToggled,
};

}  // namespace

StitchingControlPanel::StitchingControlPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("stitching_control_panel"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

  // Created without a parent: adding the buttons to the strip's layout makes them children of
  // export_section_, which then deletes them. The tab widget below gets its owner the same way
  // from the column layout.
  export_button_ = new CustomButton(tr("Export footage"), QStringLiteral(":/base/export"));
  export_button_->setMinimumSize(40, 22);
  export_button_->setObjectName(QStringLiteral("startExport"));
  progress_button_ = new ProgressButton(0, 0);
  progress_button_->setObjectName(QStringLiteral("progressButton"));
  progress_button_->setMinimumHeight(22);
  export_section_ = new QWidget(this);
  export_section_->setFixedHeight(32);
  export_section_->setObjectName(QStringLiteral("export_control_section"));
  auto* strip = new QHBoxLayout(export_section_);
  strip->setSpacing(4);
  strip->setContentsMargins(4, 5, 5, 4);
  strip->addWidget(new QLabel(tr("Export")));
  strip->addStretch(1);
  strip->addWidget(progress_button_);
  strip->addWidget(export_button_);
  connect(export_button_, &QPushButton::clicked, this, &StitchingControlPanel::exportButtonClicked);
  connect(progress_button_, &QPushButton::clicked, this, &StitchingControlPanel::progressButtonClicked);

  tab_widget_ = new QTabWidget;
  tab_widget_->setObjectName(QStringLiteral("stitching_controls_tab"));
  tab_widget_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  tab_widget_->setContentsMargins(0, 0, 0, 0);
  tab_widget_->setUsesScrollButtons(false);
  base_page_ = new BaseSettingTabPage;
  media_page_ = new MediaProcessTabPage;
  file_page_ = new FileInfoTabPage;
  tab_widget_->addTab(base_page_, tr("BaseSetting"));
  tab_widget_->addTab(media_page_, tr("MediaProcess"));
  tab_widget_->addTab(file_page_, tr("FileInfo"));
  // The element type is spelled out because the three pages have different pointer types, from
  // which a bare braced list could not deduce one.
  for (QWidget* page : std::initializer_list<QWidget*>{base_page_, media_page_, file_page_})
    page->setFocusPolicy(Qt::WheelFocus);
  QWidget::setTabOrder(base_page_, media_page_);
  QWidget::setTabOrder(media_page_, file_page_);
  QWidget::setTabOrder(file_page_, base_page_);
  // Runs after the addTab calls on purpose: QTabWidget emits currentChanged when its first tab is
  // inserted, and an earlier connection would count that as the user opening a tab.
  connectPages();

  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);
  column->setContentsMargins(2, 0, 0, 0);
  column->addWidget(export_section_, 0, Qt::AlignTop);
  column->addWidget(tab_widget_);
}

// Looked up at each use instead of being stored, so a canvas set later is picked up. The returned
// shared_ptr also keeps the delegate alive while a handler calls it.
std::shared_ptr<ProjectRenderDelegate> StitchingControlPanel::delegate() const {
  return player_canvas_ ? player_canvas_->projectRenderDelegate() : nullptr;
}

void StitchingControlPanel::connectPages() {
  // Generic over the page type so that both tables share one handler body. Each handler captures
  // its own copy of the relay entry.
  const auto boolRelays = [this](auto* page, const auto& table) {
    for (const auto& relay : table) {
      connect(page, relay.signal, this, [this, relay](bool toggle) {
        // A shared_ptr has no ->* operator, so it is dereferenced before the member pointer is
        // applied. Without a delegate the toggle is still counted below if the entry has an event.
        if (const auto d = delegate()) ((*d).*relay.request)(toggle);
        if (relay.event < 0) return;
        auto properties = makeEventProperties();
        properties->addProperty("enable", toggle);
        EventTracker::instance().trackWithPropertiesAndData(
            properties, AnalyticsSession::instance().currentFileProperties(), relay.event);
      });
    }
  };
  boolRelays(base_page_, kBaseBoolRelays);
  boolRelays(media_page_, kMediaBoolRelays);
  for (const auto& relay : kBasePlainRelays) {
    connect(base_page_, relay.signal, this, [this, relay] {
      if (const auto d = delegate()) ((*d).*relay.request)();
      if (relay.then) (this->*relay.then)();
    });
  }
  // The toggle's value is dropped here: listeners learn that the offset is out of date and have to
  // read the new setting elsewhere. The false asks for no recalibration.
  for (const auto signal : kOffsetToggles)
    connect(base_page_, signal, this, [this](bool) { emit offsetNeedUpdate(false); });
  connect(base_page_, &BaseSettingTabPage::optimizationTypeChanged, this, [this] { emit offsetNeedUpdate(false); });
  connect(base_page_, &BaseSettingTabPage::lensCombinationChanged, this,
          &StitchingControlPanel::lensCombinationChanged);
  // The handler takes the path from the workspace settings and not from the signal, so the page
  // has to store its choice there before emitting.
  connect(base_page_, &BaseSettingTabPage::logoPathChanged, this, [this] {
    if (const auto d = delegate()) d->SetLogoPath(WorkspaceSettings::instance().selectLogoPath().toLocal8Bit().toStdString());
  });
  // The one place in this panel that sends true, asking for a recalibration. The click is counted
  // first, before listeners start work on it.
  connect(base_page_, &BaseSettingTabPage::calibrationClicked, this, [this] {
    EventTracker::instance().trackWithProperties(AnalyticsSession::instance().currentFileProperties(), 46);
    emit offsetNeedUpdate(true);
  });
  connect(base_page_, &BaseSettingTabPage::resetClicked, this, &StitchingControlPanel::offsetReset);
  connect(media_page_, &MediaProcessTabPage::audioDenoiseTypeChanged, this,
          &StitchingControlPanel::audioDenoiseTypeChanged);
  // The indices follow the addTab order in the constructor: 1 (MediaProcess) gives event 48, 2
  // (FileInfo) gives 54, and 0 (BaseSetting) falls through to 43. Moving or adding a tab means
  // changing this mapping too.
  connect(tab_widget_, &QTabWidget::currentChanged, this, [](int index) {
    const int event = index == 1 ? 48 : index == 2 ? 54 : 43;
    EventTracker::instance().trackWithProperties(AnalyticsSession::instance().currentFileProperties(), event);
  });
}

// Preview type 2 hides the tabs but leaves the export strip in place. The pages are updated even
// while hidden, so they match the current file when the tabs return.
void StitchingControlPanel::updateForPreview(bool enabled, const PreviewFilePath& preview) {
  export_button_->setButtonDisabled(!enabled);
  tab_widget_->setVisible(preview.type != 2);
  tab_widget_->setEnabled(enabled);
  const QString path = preview.name;
  base_page_->updateForFile(enabled, path);
  media_page_->updateForFile(enabled, path);
  file_page_->updateForFile(enabled, path);
}

// Lasts until the next updateForPreview, which sets the button again from its own enabled flag.
void StitchingControlPanel::setExportDisabled(bool disabled) { export_button_->setButtonDisabled(disabled); }

void StitchingControlPanel::setExportProgress(int finished, int total) {
  progress_button_->setProgress(finished, total);
}

// Suggests a fixed width of 280 and, by returning the current height, no vertical change.
QSize StitchingControlPanel::sizeHint() const { return QSize(280, height()); }

// The first call creates the overlay as a child of the panel and later calls reuse it. A new
// overlay has missed all earlier resize events, so it gets its size here before being shown.
void StitchingControlPanel::OnEnterSeekline() {
  if (!seekline_overlay_) seekline_overlay_ = new SeeklineTransparentOverlay(this);
  seekline_overlay_->resize(width(), height());
  seekline_overlay_->show();
}

void StitchingControlPanel::OnExitSeekline() {
  if (seekline_overlay_) seekline_overlay_->hide();
}

// A QWidget subclass does not paint a style sheet background by itself, so the panel draws it
// here.
void StitchingControlPanel::paintEvent(QPaintEvent*) { docks::paintStyledBackground(this); }

// The overlay sits outside the column layout, so nothing else resizes it. It is kept in step while
// hidden as well.
void StitchingControlPanel::resizeEvent(QResizeEvent* event) {
  if (seekline_overlay_) seekline_overlay_->resize(event->size());
}

}  // namespace atelier
