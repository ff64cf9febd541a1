// The footage panel over a library loaded by the real footage loader: the
// placeholder and the views, view modes and their setting, filters, preview
// records from the views and the clip strip, removal with its confirmation
// and the footage to preview next, the context menu by selection, batch
// favourites written into the project files, tiles' durations and badges.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "atelier_testing/test_support.h"
#include "farsight/model/frame_analyzer_manager.h"
#include "footage_fixture.h"
#include "models/analytics/event_storage.h"
#include "models/analytics/event_tracker.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/stitching_prefs.h"
#include "models/workspace_settings.h"
#include "utilities/path_resolver.h"
#include "widgets/custom_button.h"
#include "widgets/farsight_entry_button.h"
#include "widgets/footage/farsight_entry_manager.h"
#include "widgets/footage/footage_list_panel.h"
#include "widgets/footage/footage_list_placeholder.h"
#include "widgets/footage/footage_list_widget.h"
#include "widgets/footage/footage_thumbnail_container.h"
#include "widgets/footage/footage_thumbnail_widget.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

using footage_testing::library;

// Both views keep a group's path under this role, the tree in column 0. The number is restated
// here, so if the widgets store the path under another role, Row() and Item() find nothing.
constexpr int kPathRole = Qt::UserRole + 1;

// Qt's item views accept a double click only on an index that was pressed before, so a plain click
// at the same point goes first. The point is in the widget's own coordinates, which for a view
// means its viewport's.
void DoubleClick(QWidget* widget, const QPoint& at) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
}

// Lists the entries in menu order without opening the menu. Hidden actions would be listed too,
// and a separator would appear as an empty text, so comparisons against this list are exact.
QStringList Texts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions()) texts << action->text();
  return texts;
}

// The tracker is shared by the whole process, so a test takes this count first and then checks the
// difference, never an absolute number.
int Events() { return EventTracker::instance().storage().count(); }

// Changes the flag in memory only; the project file is not written here. The path must belong to a
// group of the library, because the lookup is used without a null check.
void SetFavourite(const QString& path, bool favourite) {
  library().group(path)->projectSettings()->stitchingPrefs()->favourite = favourite;
}

// Reads the project file with Python's XML parser, so the check does not depend on the
// application's own reader. The values of all favourite attributes are joined by commas in
// document order: "1" means exactly one element carries the attribute, two would give "1,1", none
// an empty text. A script that fails is reported with its output, and the test goes on.
std::string FavouriteAttributes(const QString& footage) {
  bool ok = false;
  const std::string read = testing::runPython(
      "import sys, xml.etree.ElementTree as ET\n"
      "print(','.join(e.get('favourite') for e in ET.parse(sys.argv[1]).getroot().iter() "
      "if 'favourite' in e.attrib))",
      {util::PathResolver::getProjectFileFor(footage).toStdString()}, ok);
  EXPECT_TRUE(ok) << read;
  return QString::fromStdString(read).trimmed().toStdString();
}

// The library's groups are shared by the tests, while the panel is built anew for each one.
// Whatever a test changes in the groups, the project files or the singletons therefore has to be
// reset in SetUp() or undone by the test itself. The helpers find entries by path, so they work
// whichever page of the view stack is showing; only those that click need the page to be visible.
class FootagePanel : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests below use rows up to index 5 and expect counts of 6 and 4. A fatal failure in SetUp()
    // skips the test body, so a library that loaded badly is reported once here instead of as a
    // bad index later.
    ASSERT_EQ(library().groups.size(), 6);
    footage_testing::resetApplication();
    // The flags live in the shared groups, so a favourite set by an earlier test would otherwise
    // show up in filters and menu texts.
    for (const auto& group : library().groups) SetFavourite(group->groupPath(), false);
    panel_ = std::make_unique<FootageListPanel>();
    panel_->resize(300, 700);
    panel_->show();
    // Visibility checks and clicks at item positions need a window that is really on screen and
    // laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel_.get(), llog_testing::WaitLimitMs(5000)));
  }
  void TearDown() override { panel_.reset(); }

  // Adds the groups in library order, which the tests that address rows by index rely on.
  void Fill() { panel_->addSourceGroups(library().groups); }
  FootageTreeWidget* tree() { return panel_->treeList(); }
  FootageThumbnailContainer* grid() { return panel_->thumbnailGrid(); }
  // Gives null for a path without a row. Most callers use the result unchecked, so they must pass
  // paths that are in the tree.
  QTreeWidgetItem* Row(const QString& path) {
    for (int i = 0; i < tree()->topLevelItemCount(); ++i)
      if (tree()->topLevelItem(i)->data(0, kPathRole).toString() == path) return tree()->topLevelItem(i);
    return nullptr;
  }
  // The grid's counterpart of Row(): items hidden by a filter are found too, and an unknown path
  // gives null.
  QListWidgetItem* Item(const QString& path) {
    for (int i = 0; i < grid()->count(); ++i)
      if (grid()->item(i)->data(kPathRole).toString() == path) return grid()->item(i);
    return nullptr;
  }
  // Collects the paths of items not hidden by the filter. It reads each item's own hidden flag, so
  // the view asked about need not be the one showing. The result is sorted, so expected lists must
  // be sorted as well.
  QStringList Visible(bool inTree) {
    QStringList paths;
    if (inTree) {
      for (int i = 0; i < tree()->topLevelItemCount(); ++i)
        if (!tree()->topLevelItem(i)->isHidden()) paths << tree()->topLevelItem(i)->data(0, kPathRole).toString();
    } else {
      for (int i = 0; i < grid()->count(); ++i)
        if (!grid()->item(i)->isHidden()) paths << grid()->item(i)->data(kPathRole).toString();
    }
    paths.sort();
    return paths;
  }
  // Switches the page directly instead of clicking the list button, so the test does not go
  // through the view mode's own handling.
  void ShowTree() { panel_->viewStack()->setCurrentWidget(tree()); }
  // The order matters: the tree has to be the visible page to be laid out, and the row's rectangle
  // is relative to the viewport, so it is only right once the scrolling is done.
  void DoubleClickRow(const QString& path) {
    ShowTree();
    tree()->scrollToItem(Row(path));
    DoubleClick(tree()->viewport(), tree()->visualItemRect(Row(path)).center());
  }
  // Clears first, so exactly the given paths end up selected. It works on the items rather than
  // with the mouse, so it can also be used while the tree is showing. Each path needs an item in
  // the grid.
  void SelectInGrid(const QStringList& paths) {
    grid()->clearSelection();
    for (const QString& path : paths) Item(path)->setSelected(true);
  }
  // Clicks the middle of the entry with the mouse, so the list's own selection and click handling
  // take part.
  void ClickFilter(int filter) {
    QListWidget* filters = panel_->filterList();
    QTest::mouseClick(filters->viewport(), Qt::LeftButton, {},
                      filters->visualItemRect(panel_->filterEntry(filter)).center());
  }

  // One test replaces this in mid-run. The helpers read it on each call, but a signal spy stays
  // tied to the panel or view it was made for.
  std::unique_ptr<FootageListPanel> panel_;
};

TEST_F(FootagePanel, PlaceholderAndImportRequests) {
  EXPECT_EQ(panel_->viewStack()->currentWidget(), panel_->placeHolder());
  EXPECT_FALSE(panel_->filterSection()->isEnabled());
  EXPECT_FALSE(panel_->thumbnailModeButton()->isVisible());
  EXPECT_EQ(panel_->placeHolder()->objectName(), "footageListPlaceHolder");
  EXPECT_EQ(panel_->placeHolder()->hintLabel()->text(),
            "Drag&Drop 360 degree video/picture here\nSupports .corv .corp .mp4 .mov .jpg .dng");
  QSignalSpy import(panel_.get(), &FootageListPanel::importFootageClicked);
  QSignalSpy placeholder(panel_->placeHolder(), &FootageListPlaceHolder::importClicked);
  // The placeholder's button is expected to emit the placeholder's own signal, which the panel
  // passes on as its import request, hence one count in each spy.
  QTest::mouseClick(panel_->placeHolder()->importButton(), Qt::LeftButton);
  EXPECT_EQ(placeholder.count(), 1);
  EXPECT_EQ(import.count(), 1);
  QTest::mouseClick(panel_->importButton(), Qt::LeftButton);
  EXPECT_EQ(import.count(), 2);
  // The third way to ask for an import: a double click sent to the panel widget itself, not to one
  // of its buttons.
  QTest::mouseDClick(panel_.get(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(import.count(), 3);
}

TEST_F(FootagePanel, GroupsBecomeOneTileAndOneRowEach) {
  // Set up before filling, because filling the panel is itself expected to ask for a preview.
  QSignalSpy preview(panel_.get(), &FootageListPanel::previewFile);
  Fill();
  Fill();  // the same groups again add nothing
  const auto& groups = library().groups;
  ASSERT_EQ(tree()->topLevelItemCount(), groups.size());
  ASSERT_EQ(grid()->count(), groups.size());
  // Both views must keep the order of the groups they were given, so the same index is checked in
  // the tree and in the grid.
  for (int i = 0; i < groups.size(); ++i) {
    EXPECT_EQ(tree()->topLevelItem(i)->data(0, kPathRole).toString(), groups[i]->groupPath());
    EXPECT_EQ(tree()->topLevelItem(i)->type(), FootageTreeWidget::kRowType);
    EXPECT_EQ(grid()->item(i)->data(kPathRole).toString(), groups[i]->groupPath());
    EXPECT_EQ(grid()->thumbnailWidget(groups[i]->groupPath())->filePath(), groups[i]->groupPath());
  }
  EXPECT_EQ(panel_->viewStack()->currentWidget(), grid());
  EXPECT_TRUE(panel_->filterSection()->isEnabled());
  EXPECT_TRUE(panel_->thumbnailModeButton()->isVisible());
  // The number of requests is left open; what counts is that the first one names the first file of
  // the first group, not the group's own path.
  ASSERT_GE(preview.count(), 1);
  EXPECT_EQ(preview[0][0].value<PreviewFilePath>().name, groups[0]->paths().first());
  // Videos that support automatic reframing carry their entry buttons.
  FarsightEntryManager& entries = FarsightEntryManager::instance();
  // The second argument picks the view the button belongs to: 1 for the tree's row, 0 for the
  // tile. Null is ruled out first, since the comparisons below would also hold if both sides were
  // null.
  ASSERT_NE(entries.entryWidget(library().longVideo, 1), nullptr);
  EXPECT_EQ(tree()->itemWidget(Row(library().longVideo), 1), entries.entryWidget(library().longVideo, 1));
  EXPECT_EQ(grid()->thumbnailWidget(library().longVideo)->thumbnail()->entryButton(),
            entries.entryWidget(library().longVideo, 0));
  EXPECT_EQ(grid()->thumbnailWidget(library().jpeg)->thumbnail()->entryButton(), nullptr);
  EXPECT_EQ(entries.entryWidget(library().lensPair, 1), nullptr);  // one second long
}

TEST_F(FootagePanel, ViewModeButtonsSwitchStoreAndRecordOnlyChanges) {
  Fill();
  // Baseline for the recorded events: clicking the current mode adds none, going to the list makes
  // it one more, going back to the grid two more.
  const int events = Events();
  QTest::mouseClick(panel_->thumbnailModeButton(), Qt::LeftButton);  // already the grid
  EXPECT_EQ(Events(), events);
  SelectInGrid({library().jpeg, library().hdr});
  QTest::mouseClick(panel_->listModeButton(), Qt::LeftButton);
  EXPECT_EQ(panel_->viewStack()->currentWidget(), tree());
  EXPECT_EQ(Events(), events + 1);
  // Makes sure the settings go to the configuration folder set for the test run. Without this
  // check the test could write into the real settings of whoever runs it.
  const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  ASSERT_FALSE(config.isEmpty());
  EXPECT_TRUE(util::PathResolver::getAppConfigLocation().startsWith(config));
  {
    // The stored value is 0 for the list and, at the end of the test, 1 for the thumbnails. The
    // object lives in its own block, so it is gone before the next mode change is stored.
    QSettings stored(util::PathResolver::getAppConfigLocation() + "/startup.ini", QSettings::IniFormat);
    EXPECT_EQ(stored.value("preference/footage_view_mode").toInt(), 0);
  }
  // The two views may report a selection in different orders, so both lists are sorted before they
  // are compared.
  QStringList selected = tree()->selectedFiles();
  selected.sort();
  QStringList expected{library().jpeg, library().hdr};
  expected.sort();
  EXPECT_EQ(selected, expected);  // the grid's selection carried over
  // With the tree now in front, the panel must still report the two files that were chosen in the
  // grid.
  EXPECT_EQ(panel_->selectedFiles().size(), 2);
  QTest::mouseClick(panel_->listModeButton(), Qt::LeftButton);
  EXPECT_EQ(Events(), events + 1);
  QTest::mouseClick(panel_->thumbnailModeButton(), Qt::LeftButton);
  EXPECT_EQ(panel_->viewStack()->currentWidget(), grid());
  EXPECT_EQ(Events(), events + 2);
  QSettings stored(util::PathResolver::getAppConfigLocation() + "/startup.ini", QSettings::IniFormat);
  EXPECT_EQ(stored.value("preference/footage_view_mode").toInt(), 1);
}

TEST_F(FootagePanel, FiltersHideAndClearingResetsToAll) {
  // Marked before the panel is filled, so the Favourites filter has two groups to show: one photo
  // group and one video.
  SetFavourite(library().hdr, true);
  SetFavourite(library().longVideo, true);
  Fill();
  QStringList all;
  for (const auto& g : library().groups) all << g->groupPath();
  all.sort();
  // Videos and Photos split the six groups three and three. All comes last, which shows that
  // filtered items are only hidden and come back.
  struct Case {
    int filter;
    QStringList shown;
  } cases[] = {{FootageListPanel::Videos, {library().lensPair, library().longVideo, library().synthCamera}},
               {FootageListPanel::Photos, {library().hdr, library().interval, library().jpeg}},
               {FootageListPanel::Favourites, {library().hdr, library().longVideo}},
               {FootageListPanel::All, all}};
  // Taken by reference because the expected list is sorted in place, to match the sorted result of
  // Visible().
  for (Case& c : cases) {
    SCOPED_TRACE(c.filter);
    ClickFilter(c.filter);
    EXPECT_EQ(AtelierApplication::instance()->currentFootageFilter(), c.filter);
    c.shown.sort();
    EXPECT_EQ(Visible(true), c.shown) << "tree";
    EXPECT_EQ(Visible(false), c.shown) << "grid";
  }
  // Starts from a filter other than All; otherwise the reset checked below would pass without
  // anything having changed.
  ClickFilter(FootageListPanel::Videos);
  QSignalSpy cleared(panel_.get(), &FootageListPanel::footageListCleared);
  // Calls the slot directly. It has to empty both views, bring back the placeholder, disable the
  // filters and pass the signal on once.
  panel_->onFootageListCleared();
  EXPECT_EQ(cleared.count(), 1);
  EXPECT_EQ(AtelierApplication::instance()->currentFootageFilter(), 0);
  EXPECT_TRUE(panel_->filterEntry(FootageListPanel::All)->isSelected());
  EXPECT_FALSE(panel_->filterEntry(FootageListPanel::Videos)->isSelected());
  EXPECT_FALSE(panel_->filterSection()->isEnabled());
  EXPECT_EQ(panel_->viewStack()->currentWidget(), panel_->placeHolder());
  EXPECT_EQ(grid()->count(), 0);
  EXPECT_EQ(tree()->topLevelItemCount(), 0);
}

TEST_F(FootagePanel, DoubleClicksBuildPreviewRecords) {
  Fill();
  // Created after filling, so the preview request made by the fill is not counted and the first
  // double click is entry 0.
  QSignalSpy preview(panel_.get(), &FootageListPanel::previewFile);
  // An HDR bracket's tile: the merged group under its own path.
  QTest::mouseDClick(grid()->thumbnailWidget(library().hdr), Qt::LeftButton);
  ASSERT_EQ(preview.count(), 1);
  PreviewFilePath record = preview[0][0].value<PreviewFilePath>();
  EXPECT_EQ(record.type, PreviewKind::kPhotoGroup);
  // For a merged group the record is named by the group's path and lists all its member files; the
  // interval group further down is named by a single frame instead.
  EXPECT_EQ(record.name, library().hdr);
  EXPECT_EQ(record.paths, library().group(library().hdr)->paths());
  EXPECT_EQ(AtelierApplication::instance()->currentPreviewType(), PlayerPreviewType::kPhotoGroup);
  EXPECT_TRUE(grid()->thumbnailWidget(library().hdr)->isPreviewing());
  // The double click was made in the grid, yet the tree's row has to turn yellow too: both views
  // follow the same previewed footage.
  EXPECT_EQ(Row(library().hdr)->foreground(0).color(), QColor(255, 210, 0));
  // The tile's name gets its colour from a style sheet, so the test looks for the colour as text
  // in it.
  EXPECT_NE(grid()->thumbnailWidget(library().hdr)->nameBox()->styleSheet().indexOf("rgb(255, 210, 0)"), -1);

  // The previewed tile again: nothing.
  QTest::mouseDClick(grid()->thumbnailWidget(library().hdr), Qt::LeftButton);
  EXPECT_EQ(preview.count(), 1);

  // An interval group's row: its first frame as a file, one member shown.
  DoubleClickRow(library().interval);
  ASSERT_EQ(preview.count(), 2);
  record = preview[1][0].value<PreviewFilePath>();
  EXPECT_EQ(record.type, PreviewKind::kFile);
  EXPECT_EQ(record.name, library().group(library().interval)->paths().first());
  // The record's type says plain file, but the application's preview type still says that the file
  // is a member of a photo group. The two values are separate and both matter here.
  EXPECT_EQ(AtelierApplication::instance()->currentPreviewType(), PlayerPreviewType::kPhotoGroupItem);
  EXPECT_EQ(Row(library().interval)->foreground(0).color(), QColor(255, 210, 0));
  // The row previewed before returns to white, so the highlight moves instead of adding up.
  EXPECT_EQ(Row(library().hdr)->foreground(0).color(), QColor(255, 255, 255));
  EXPECT_TRUE(grid()->thumbnailWidget(library().interval)->isPreviewing());

  // A video row: type 0 under its path; the previewed row again: nothing.
  DoubleClickRow(library().longVideo);
  ASSERT_EQ(preview.count(), 3);
  record = preview[2][0].value<PreviewFilePath>();
  EXPECT_EQ(record.name, library().longVideo);
  EXPECT_EQ(record.type, PreviewKind::kFile);
  // The record is set as the application's current preview before the row is double-clicked again.
  // The repeat must then leave the count at 3.
  AtelierApplication::instance()->setCurrentPreview(record);
  DoubleClickRow(library().longVideo);
  EXPECT_EQ(preview.count(), 3);
  EXPECT_EQ(panel_->previewRecord().name, library().longVideo);
}

TEST_F(FootagePanel, ClipStripEventsBecomeRecords) {
  Fill();
  QSignalSpy preview(panel_.get(), &FootageListPanel::previewFile);
  // The second frame, not the first, so the test can tell whether the record names the file it was
  // given or just the group's first file.
  const QString member = library().group(library().hdr)->paths()[1];
  // After the path come the clip number, its start and end in milliseconds, and the preview type.
  // All of these must arrive unchanged in the record.
  panel_->onPreviewingClipChanged(library().longVideo, 4, 2500, 8000, PlayerPreviewType::kFarsightClip);
  panel_->onPreviewingClipChanged(member, 0, 0, 0, PlayerPreviewType::kPhotoGroupItem);
  panel_->onPreviewingClipChanged(library().hdr, 0, 0, 0, PlayerPreviewType::kPhotoGroup);
  // A path that belongs to no group and an empty path are both dropped, so five calls give three
  // records.
  panel_->onPreviewingClipChanged("/nowhere/none.mp4", 0, 0, 0, 0);
  panel_->onPreviewingClipChanged(QString(), 0, 0, 0, 0);
  ASSERT_EQ(preview.count(), 3);
  const PreviewFilePath clip = preview[0][0].value<PreviewFilePath>();
  EXPECT_EQ(clip.type, PreviewKind::kFarsightClip);
  EXPECT_EQ(clip.name, library().longVideo);
  EXPECT_EQ(clip.clipId, 4);
  EXPECT_EQ(clip.startMs, 2500);
  EXPECT_EQ(clip.endMs, 8000);
  const PreviewFilePath file = preview[1][0].value<PreviewFilePath>();
  EXPECT_EQ(file.type, PreviewKind::kFile);
  EXPECT_EQ(file.name, member);
  const PreviewFilePath group = preview[2][0].value<PreviewFilePath>();
  EXPECT_EQ(group.type, PreviewKind::kPhotoGroup);
  EXPECT_EQ(group.name, library().hdr);
  // The two dropped calls came after this one and must not have replaced the panel's record.
  EXPECT_EQ(panel_->previewRecord().name, library().hdr);
}

TEST_F(FootagePanel, DeleteAsksAboutRunningAnalysesAndCancelKeepsEverything) {
  Fill();
  auto task = std::make_shared<AnalysisTask>();
  // An unfinished task registered for the video makes the panel treat it as being analysed, which
  // is what brings up the question.
  task->finished = false;
  AnalysisTaskManager::instance().registerTask(library().longVideo, task);
  SelectInGrid({library().jpeg, library().longVideo});
  // Has to be arranged before the click: the message box runs its own event loop, and the click
  // does not return until the box is answered.
  footage_testing::answerNextMessageBox(QMessageBox::Cancel);
  QTest::mouseClick(panel_->deleteButton(), Qt::LeftButton);
  EXPECT_EQ(grid()->count(), 6);
  EXPECT_EQ(tree()->topLevelItemCount(), 6);
  EXPECT_TRUE(tree()->containsFile(library().longVideo));
  EXPECT_NE(AtelierApplication::instance()->sourceGroupManager()->getSourceGroup(library().jpeg), nullptr);
  // The task manager is shared by the whole process, so the task is taken out here; otherwise the
  // second deletion would ask as well.
  AnalysisTaskManager::instance().removeAnalysisTask(library().longVideo);

  // Without a running analysis nothing asks; the rows go alone and nothing
  // is cleared while nothing is previewed.
  QSignalSpy clearing(tree(), &FootageTreeWidget::prepareClearFootage);
  SelectInGrid({library().jpeg, library().longVideo});
  QTest::mouseClick(panel_->deleteButton(), Qt::LeftButton);
  EXPECT_EQ(grid()->count(), 4);
  EXPECT_EQ(tree()->topLevelItemCount(), 4);
  EXPECT_FALSE(tree()->containsFile(library().jpeg));
  EXPECT_EQ(grid()->thumbnailWidget(library().jpeg), nullptr);
  EXPECT_EQ(clearing.count(), 0);
  // Removing a video also has to drop its entry button from the manager; an entry left behind
  // would point to a row that is gone.
  EXPECT_EQ(FarsightEntryManager::instance().entryWidget(library().longVideo, 1), nullptr);
}

TEST_F(FootagePanel, RemovingThePreviewedFootagePicksTheNext) {
  Fill();
  const auto& groups = library().groups;
  const auto path = [&](int row) { return groups[row]->groupPath(); };
  // The table is the rule, and it is not simply the nearest remaining row. With 5 previewed and 3
  // and 5 removed, row 4 is still there, yet row 2 is expected. With 0 previewed and 0, 2 and 5
  // removed, it is row 4, not row 1. Removing just row 1 gives row 2.
  struct Case {
    int previewed;
    std::vector<int> removed;
    int next;
  } cases[] = {{0, {0, 2, 5}, 4}, {5, {3, 5}, 2}, {1, {1}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.previewed);
    // Every case needs all six groups again, since the case before removed some of them. The
    // application is reset and a new panel is built and filled.
    footage_testing::resetApplication();
    panel_ = std::make_unique<FootageListPanel>();
    Fill();
    // The name alone is enough to mark a footage as the previewed one; the other fields keep their
    // defaults.
    PreviewFilePath previewed;
    previewed.name = path(c.previewed);
    AtelierApplication::instance()->setCurrentPreview(previewed);
    // Both spies belong to this case's panel and start after the fill, so each may see exactly one
    // signal, caused by the removal.
    QSignalSpy next(tree(), &FootageTreeWidget::previewingFileChanged);
    QSignalSpy preview(panel_.get(), &FootageListPanel::previewFile);
    QStringList removed;
    for (int row : c.removed) removed << path(row);
    // Called directly instead of through the delete button, so the test controls exactly which
    // paths go.
    panel_->removeFootages(removed);
    ASSERT_EQ(next.count(), 1);
    EXPECT_EQ(next[0][0].toString(), path(c.next));
    ASSERT_EQ(preview.count(), 1);
    // The tree announces the next footage by its group path, while the panel's record names the
    // group's first file. For photo groups the two can differ.
    EXPECT_EQ(preview[0][0].value<PreviewFilePath>().name, groups[c.next]->paths().first());
    EXPECT_EQ(tree()->topLevelItemCount(), 6 - static_cast<int>(c.removed.size()));
    EXPECT_EQ(grid()->count(), 6 - static_cast<int>(c.removed.size()));
    ASSERT_NE(tree()->currentItem(), nullptr);
    EXPECT_EQ(tree()->currentItem()->data(0, kPathRole).toString(), path(c.next));
  }
}

// The average colour of an icon's drawn (opaque) pixels.
QColor InkOf(const QIcon& icon) {
  // Converted to a format with plain, not premultiplied, colours, so that partly transparent
  // pixels do not read darker than they are.
  const QImage picture = icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
  double r = 0, g = 0, b = 0;
  int inked = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      // Leaves out the transparent background and the soft edges, which would pull the average
      // away from the icon's real colour.
      if (c.alpha() < 200) continue;
      r += c.red(), g += c.green(), b += c.blue(), ++inked;
    }
  // An icon that draws nothing gives an invalid colour, which the caller checks for; it also
  // avoids dividing by zero.
  if (inked == 0) return QColor();
  return QColor(int(r / inked), int(g / inked), int(b / inked));
}

TEST_F(FootagePanel, ThePreviewedRowDrawsItsIconInTheHighlightColour) {
  Fill();
  ShowTree();
  const auto& groups = library().groups;
  // Two rows in turn, so the second pass also proves that row 1 went back to the normal colour
  // when row 4 was highlighted.
  for (int previewed : {1, 4}) {
    SCOPED_TRACE(previewed);
    tree()->highlightPreviewingFile(groups[previewed]->groupPath());
    for (int i = 0; i < groups.size(); ++i) {
      SCOPED_TRACE(groups[i]->groupPath().toStdString());
      const QColor ink = InkOf(Row(groups[i]->groupPath())->icon(0));
      ASSERT_TRUE(ink.isValid()) << "the row's icon draws nothing";
      if (i == previewed) {
        // The limits surround the highlight colour 255, 210, 0 and leave room for rendering: green
        // may lie between 185 and 235. The other rows are checked against a grey of 0x50, which is
        // 80, so 55 to 105 passes.
        EXPECT_GT(ink.red(), 230);
        EXPECT_NEAR(ink.green(), 210, 25);
        EXPECT_LT(ink.blue(), 50);
      } else {
        EXPECT_NEAR(ink.red(), 0x50, 25);
        EXPECT_NEAR(ink.blue(), 0x50, 25);
      }
    }
  }
}

TEST_F(FootagePanel, RemovingEverythingPreviewedClearsTheLibrary) {
  Fill();
  PreviewFilePath previewed;
  previewed.name = library().hdr;
  AtelierApplication::instance()->setCurrentPreview(previewed);
  // Both signals write into one list, because two separate spies would give counts but not which
  // signal came first.
  QStringList order;
  QObject::connect(tree(), &FootageTreeWidget::prepareClearFootage, [&] { order << "prepare"; });
  QObject::connect(tree(), &FootageTreeWidget::clearAllTriggered, [&] { order << "clear"; });
  QSignalSpy cleared(panel_.get(), &FootageListPanel::footageListCleared);
  QStringList all;
  for (const auto& g : library().groups) all << g->groupPath();
  // With all six groups gone there is no next footage to preview, so the tree has to clear the
  // library instead of picking one.
  panel_->removeFootages(all);
  EXPECT_EQ(order, (QStringList{"prepare", "clear"}));
  EXPECT_EQ(cleared.count(), 1);
  EXPECT_EQ(tree()->topLevelItemCount(), 0);
  EXPECT_EQ(grid()->count(), 0);
  EXPECT_EQ(panel_->viewStack()->currentWidget(), panel_->placeHolder());
  // The application must not keep pointing at a footage that is no longer in the library.
  EXPECT_TRUE(AtelierApplication::instance()->currentPreview().name.isEmpty());
}

TEST_F(FootagePanel, MissingVideoWarnsOnDoubleClickAndItsTileMenuIsShort) {
  auto missing = std::make_shared<SourceGroup>();
  // A path inside the library's real folder with no file behind it, so only the file itself is
  // missing.
  missing->setGroupPath(library().folder + "/VID_MISSING.mp4");
  missing->addPath(missing->groupPath());
  missing->setFootageType(0);
  // The group is registered with the application's manager as well as given to the panel, the same
  // as a loaded group would be.
  AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(missing->groupPath(), missing);
  panel_->addSourceGroups({missing});
  QSignalSpy next(tree(), &FootageTreeWidget::previewingFileChanged);
  QString warning;
  // The warning box blocks inside the double click, so a timer that keeps firing in the box's own
  // event loop reads the text and closes it. It looks every 10 ms because the moment the box
  // appears is not known.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      warning = box->text();
      box->done(QMessageBox::Ok);
    }
  });
  answer.start(10);
  DoubleClickRow(missing->groupPath());
  answer.stop();
  EXPECT_EQ(warning, "The file doesn't exist in file system!");
  // The warning replaces the preview; the previewed file must not change to one that cannot be
  // opened.
  EXPECT_EQ(next.count(), 0);

  FootageThumbnailWidget* tile = grid()->thumbnailWidget(missing->groupPath());
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->fileState(), 2);
  grid()->clearSelection();
  // Fills the tile's menu without opening it, so the entries can be read without a popup waiting
  // for input.
  tile->buildContextMenu();
  // Compared with a photo that exists, the entries that show the file in its folder, give its
  // properties and mark it as favourite are gone.
  EXPECT_EQ(Texts(tile->menu), (QStringList{"Start Export", "Remove", "Clear All"}));
  // The manager belongs to the application, not to the panel, so the extra group is taken out by
  // hand.
  AtelierApplication::instance()->sourceGroupManager()->removeSourceGroup(missing->groupPath());
}

TEST_F(FootagePanel, ContextMenuBySelection) {
  Fill();
  FarsightEntryManager& entries = FarsightEntryManager::instance();
  const QString jpeg = library().jpeg, video = library().longVideo, hdr = library().hdr;
  // These three open the menu when one footage is selected; with several selected, "Batch Export"
  // takes their place.
  const QStringList single{"Start Export", "Revel in Shell", "File Properties"};
  // Each case's setUp runs after the common reset and before the menu is built. The cases show
  // that "Cancel Favourite" is offered only when every selected footage is a favourite: one out of
  // two still gives "Mark Favourite". One idle video in the selection is enough to offer the
  // scenepick entry.
  struct Case {
    const char* name;
    QStringList selection;
    std::function<void()> setUp;
    QStringList expected;
  } cases[] = {
      {"photo", {jpeg}, [] {}, single + QStringList{"Mark Favourite", "Remove", "Clear All"}},
      {"favourite photo", {jpeg}, [&] { SetFavourite(jpeg, true); },
       single + QStringList{"Cancel Favourite", "Remove", "Clear All"}},
      {"idle video", {video}, [] {}, single + QStringList{"Init Scenepick", "Mark Favourite", "Remove", "Clear All"}},
      {"running video", {video}, [&] { entries.onFarsightAnalysisStarted(video); },
       single + QStringList{"Abort Scenepick", "Mark Favourite", "Remove", "Clear All"}},
      {"analysed video", {video}, [&] { entries.onFarsightAnalysisFinished(video, true); },
       single + QStringList{"Mark Favourite", "Remove", "Clear All"}},
      {"photo and idle video", {jpeg, video}, [] {},
       {"Batch Export", "Init Scenepick", "Mark Favourite", "Remove", "Clear All"}},
      {"two, one favourite", {jpeg, hdr}, [&] { SetFavourite(hdr, true); },
       {"Batch Export", "Mark Favourite", "Remove", "Clear All"}},
      {"two favourites", {jpeg, hdr},
       [&] {
         SetFavourite(jpeg, true);
         SetFavourite(hdr, true);
       },
       {"Batch Export", "Cancel Favourite", "Remove", "Clear All"}},
  };
  // The tree's menu is asked for by position further down, and a row has a usable position only
  // while the tree is laid out.
  ShowTree();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFavourite(jpeg, false);
    SetFavourite(hdr, false);
    // Ending the analysis without success puts the video back to idle, where it can be started
    // again. Ending it with success, as the analysed case does, removes the scenepick entry.
    entries.onFarsightAnalysisFinished(video, false);
    c.setUp();
    SelectInGrid(c.selection);
    FootageThumbnailWidget* tile = grid()->thumbnailWidget(c.selection.first());
    tile->buildContextMenu();
    // Without the detection model (as in this program) the scenepick entries
    // are not offered.
    QStringList expected = c.expected;
    if (!AnalysisTaskManager::hasDetectorModel()) {
      expected.removeAll("Init Scenepick");
      expected.removeAll("Abort Scenepick");
    }
    EXPECT_EQ(Texts(tile->menu), expected);
    // The action carries what it will do: true to start, false to abort, the same meaning as the
    // argument of onBatchScenepickTriggered().
    if (expected.contains("Init Scenepick")) { EXPECT_TRUE(tile->scenepickAction->data().toBool()); }
    if (expected.contains("Abort Scenepick")) { EXPECT_FALSE(tile->scenepickAction->data().toBool()); }
    // The tree offers the same selection entries.
    tree()->selectFiles(c.selection);
    // The menu is built for a position in the viewport, and the result tells whether there was a
    // row at that point.
    ASSERT_TRUE(tree()->buildContextMenu(tree()->visualItemRect(Row(c.selection.first())).center()));
    const QStringList treeTexts = Texts(tree()->menu);
    // Only the entries that depend on the selection are compared, since the tree's menu may differ
    // from the tile's in its other entries.
    for (const char* entry : {"Init Scenepick", "Abort Scenepick", "Mark Favourite", "Cancel Favourite"})
      EXPECT_EQ(treeTexts.contains(entry), expected.contains(entry)) << entry;
  }
  // The entry manager outlives this test, so the video is left idle again.
  entries.onFarsightAnalysisFinished(video, false);
  // Empty space in the tree opens nothing.
  EXPECT_FALSE(tree()->buildContextMenu(QPoint(5, tree()->viewport()->height() - 2)));
}

TEST_F(FootagePanel, BatchFavouritesAreWrittenIntoTheProjectFiles) {
  QWidget window;
  footage_testing::ToastCatcher toasts(&window);
  Fill();
  // One of the three is already a favourite. A mixed selection must be marked as a whole, not
  // toggled one by one.
  SetFavourite(library().hdr, true);
  const QStringList chosen{library().jpeg, library().hdr, library().longVideo};
  SelectInGrid(chosen);
  const int events = Events();
  QTest::mouseClick(panel_->favouriteButton(), Qt::LeftButton);
  // One event for each chosen footage, including the one that was a favourite already.
  EXPECT_EQ(Events(), events + 3);
  // The toast reports the result and does not have to be there when the click returns, so the test
  // waits for it before it reads the project files.
  QTRY_COMPARE_WITH_TIMEOUT(toasts.texts, QStringList{"Added to favourite list successfully"}, llog_testing::WaitLimitMs(5000));
  // The button now offers the opposite action, because every selected footage is a favourite.
  EXPECT_EQ(panel_->favouriteButton()->iconPath(), ":/panels/unlike");
  for (const QString& path : chosen) {
    EXPECT_TRUE(grid()->thumbnailWidget(path)->isFavourite()) << path.toStdString();
    EXPECT_EQ(FavouriteAttributes(path), "1") << path.toStdString();
  }
  // A group outside the selection must keep its old value on disk.
  EXPECT_EQ(FavouriteAttributes(library().interval), "0");
  // All marked: the next click unmarks them; with "Collection" in force they
  // leave both views at once.
  ClickFilter(FootageListPanel::Favourites);
  EXPECT_EQ(Visible(false).size(), 3);
  SelectInGrid(chosen);
  QTest::mouseClick(panel_->favouriteButton(), Qt::LeftButton);
  // The catcher keeps the earlier toast, so the second message is at index 1.
  QTRY_COMPARE_WITH_TIMEOUT(toasts.texts.size(), 2, llog_testing::WaitLimitMs(5000));
  EXPECT_EQ(toasts.texts[1], "Removed from favourite list successfully");
  EXPECT_EQ(panel_->favouriteButton()->iconPath(), ":/panels/like");
  // Unmarked footage no longer passes the Favourites filter, so it has to disappear without
  // another click on the filter.
  EXPECT_TRUE(Visible(false).isEmpty());
  EXPECT_TRUE(Visible(true).isEmpty());
  EXPECT_EQ(FavouriteAttributes(library().jpeg), "0");
}

TEST_F(FootagePanel, AnUnwritableProjectFileGivesTheFailureToast) {
  QWidget window;
  footage_testing::ToastCatcher toasts(&window);
  Fill();
  // A folder where the project file should be: no file can replace it.
  const QString file = util::PathResolver::getProjectFileFor(library().jpeg);
  const QString aside = file + ".aside";
  // The real project file is moved away and put back at the end, because the other tests use the
  // same library.
  ASSERT_TRUE(QFile::rename(file, aside));
  // The inner folder keeps the blocking folder from being empty, so it cannot simply be replaced
  // by a file either.
  ASSERT_TRUE(QDir().mkpath(file + "/blocker"));
  SelectInGrid({library().jpeg, library().hdr});
  QTest::mouseClick(panel_->favouriteButton(), Qt::LeftButton);
  QTRY_COMPARE_WITH_TIMEOUT(toasts.texts.size(), 1, llog_testing::WaitLimitMs(5000));
  // The toast names only the footage that failed. The bracket's file was written, so no name with
  // its prefix may appear.
  EXPECT_NE(toasts.texts[0].indexOf("A_PLAIN.jpg"), -1) << toasts.texts[0].toStdString();
  EXPECT_EQ(toasts.texts[0].indexOf("IMG_"), -1) << toasts.texts[0].toStdString();
  EXPECT_TRUE(isFavouriteFootage(library().jpeg));  // the marks in memory stay
  // One failure must not stop the rest of the batch: the other project file is still written.
  EXPECT_EQ(FavouriteAttributes(library().hdr), "1");
  // The folder has to go first, because QFile::rename() does not replace something that already
  // exists.
  QDir(file).removeRecursively();
  ASSERT_TRUE(QFile::rename(aside, file));
}

TEST_F(FootagePanel, BatchScenepickStartsOnlyEligibleIdleVideos) {
  Fill();
  FarsightEntryManager& entries = FarsightEntryManager::instance();
  // A batch that starts and ends at once would show up here, even if the state were back to idle
  // by the time it is read.
  QSignalSpy finished(&AnalysisTaskManager::instance(), &AnalysisTaskManager::analysisFinished);
  SelectInGrid({library().jpeg, library().lensPair});
  panel_->onBatchScenepickTriggered(true);  // a photo and a short video: nothing
  EXPECT_EQ(finished.count(), 0);
  SelectInGrid({library().jpeg, library().longVideo});
  // This program has no detection model: the entry buttons are off, so the
  // batch starts nothing (the runs themselves are tested where the models
  // are installed).
  ASSERT_FALSE(AnalysisTaskManager::hasDetectorModel());
  // The button exists although it is disabled: being eligible creates it, having the model enables
  // it.
  ASSERT_NE(entries.entryWidget(library().longVideo, 1), nullptr);
  EXPECT_FALSE(entries.entryWidget(library().longVideo, 1)->isEnabled());
  panel_->onBatchScenepickTriggered(true);
  EXPECT_EQ(finished.count(), 0);
  EXPECT_EQ(entries.state(library().longVideo), FarsightEntryManager::Idle);
  EXPECT_FALSE(AnalysisTaskManager::instance().hasAnalysisTask(library().longVideo));
  // Cancelling where nothing runs changes nothing; a running one is reset.
  const int events = Events();
  // False asks for an abort. With no analysis running there is nothing to abort, so no event may
  // be recorded.
  panel_->onBatchScenepickTriggered(false);
  EXPECT_EQ(finished.count(), 0);
  EXPECT_EQ(Events(), events);
  // Puts the entry into its running state through the manager alone, with no real task behind it.
  // The abort must still return it to idle and record one event.
  entries.onFarsightAnalysisStarted(library().longVideo);
  panel_->onBatchScenepickTriggered(false);
  EXPECT_EQ(entries.state(library().longVideo), FarsightEntryManager::Idle);
  EXPECT_EQ(Events(), events + 1);
}

// An empty list would start the external editor with nothing to open, so only the second call may
// be passed on, with its list unchanged.
TEST_F(FootagePanel, FcpxRelayDropsEmptyLists) {
  QSignalSpy fcpx(panel_.get(), &FootageListPanel::openWithFCPXTriggered);
  panel_->onOpenWithFCPXTriggered({});
  panel_->onOpenWithFCPXTriggered({"/a.mp4"});
  ASSERT_EQ(fcpx.count(), 1);
  EXPECT_EQ(fcpx[0][0].toStringList(), QStringList{"/a.mp4"});
}

TEST_F(FootagePanel, TileDurationsAndBadges) {
  // Durations round up to whole seconds: 1 ms gives 00:01 and 59001 ms gives 60 seconds, shown as
  // 01:00. The value 3599500 also rounds up to 3600 seconds but reads 60:00, while 3600000 reads
  // 01:00:00, so the hour form depends on the value before rounding.
  struct Duration {
    int64_t ms;
    const char* text;
  } durations[] = {{0, "00:00"}, {59001, "01:00"}, {3600000, "01:00:00"}, {3599500, "60:00"}, {1, "00:01"}};
  for (const Duration& d : durations) EXPECT_EQ(FootageThumbnailWidget::durationText(d.ms), d.text) << d.ms;
  // Codes without a badge, including ones outside the known range, must give an empty path and not
  // fail.
  for (int code : {0, 5, 17, 18, -1}) EXPECT_TRUE(FootageThumbnail::badgeIcon(code).isEmpty()) << code;
  for (int code : {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})
    EXPECT_FALSE(FootageThumbnail::badgeIcon(code).isEmpty()) << code;
  FootageThumbnailInfo info;
  info.durationMs = 59001;
  FootageThumbnailWidget video("/x/VID.mp4", info);
  EXPECT_EQ(video.durationLabel()->text(), "01:00");
  EXPECT_EQ(video.thumbnail()->sizeHint(), QSize(110, 110));
  // The info still holds the 59001 ms from above, so the missing duration label is not due to a
  // missing duration. The badge label exists for these codes, but it has no picture.
  for (int code : {5, 17}) {
    info.badgeCode = code;
    FootageThumbnailWidget photo("/x/IMG.jpg", info);
    EXPECT_EQ(photo.durationLabel(), nullptr);
    EXPECT_TRUE(photo.thumbnail()->badgeLabel()->pixmap(Qt::ReturnByValue).isNull()) << code;
  }
  // A tile owns its menu and actions.
  EXPECT_EQ(video.menu->parent(), &video);
  // With the tile as their parent, the menu and its actions are deleted together with it, which
  // the next test checks by counting.
  EXPECT_EQ(video.favouriteAction->parent(), &video);
}

TEST_F(FootagePanel, TwoHundredTilesComeAndGoWithTheirMenus) {
  QVector<std::shared_ptr<SourceGroup>> many;
  QStringList paths;
  for (int i = 0; i < 200; ++i) {
    auto group = std::make_shared<SourceGroup>();
    // The number is padded to three digits, and odd ones become photos: 7 gives IMG_007.jpg with
    // type 3, 8 gives IMG_008.mp4 with type 0.
    group->setGroupPath(QString("/nowhere/IMG_%1.%2").arg(i, 3, 10, QChar('0')).arg(i % 2 ? "jpg" : "mp4"));
    group->addPath(group->groupPath());
    group->setFootageType(i % 2 ? 3 : 0);
    AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(group->groupPath(), group);
    many << group;
    paths << group->groupPath();
  }
  // The grid may have menus and actions of its own, so the checks compare against these counts
  // instead of zero.
  const int menus = grid()->findChildren<QMenu*>().size();
  const int actions = grid()->findChildren<QAction*>().size();
  panel_->addSourceGroups(many);
  ASSERT_EQ(grid()->count(), 200);
  ASSERT_EQ(tree()->topLevelItemCount(), 200);
  // Each tile, made when it is asked for, comes with its own menu.
  for (const QString& path : paths) ASSERT_NE(grid()->thumbnailWidget(path), nullptr) << path.toStdString();
  // Asking for a tile by its path creates it if needed, so after the loop all 200 exist, whether
  // they were ever on screen or not.
  EXPECT_EQ(grid()->tilesMade(), 200);
  EXPECT_EQ(grid()->findChildren<QMenu*>().size(), menus + 200);
  panel_->removeFootages(paths);
  EXPECT_EQ(grid()->count(), 0);
  EXPECT_EQ(tree()->topLevelItemCount(), 0);
  // Nothing of the tiles stays behind in the grid.
  EXPECT_EQ(grid()->findChildren<QMenu*>().size(), menus);
  // Counted straight after the removal. The test runs no event loop in between, so tiles still
  // waiting for a delayed deletion would be counted here.
  EXPECT_EQ(grid()->findChildren<QAction*>().size(), actions);
  EXPECT_TRUE(grid()->findChildren<FootageThumbnailWidget*>().isEmpty());
}

// A folder of thousands of files: every item listed at once, tiles made for
// what the grid shows (and a screen beyond) and for what is scrolled to.
TEST_F(FootagePanel, ThousandsOfItemsGetTilesAsTheyAreShown) {
  QVector<std::shared_ptr<SourceGroup>> many;
  for (int i = 0; i < 3000; ++i) {
    auto group = std::make_shared<SourceGroup>();
    group->setGroupPath(QString("/nowhere/VID_%1.mp4").arg(i, 4, 10, QChar('0')));
    group->addPath(group->groupPath());
    group->setFootageType(0);
    AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(group->groupPath(), group);
    many << group;
  }
  panel_->addSourceGroups(many);
  ASSERT_EQ(grid()->count(), 3000);
  ASSERT_EQ(panel_->viewStack()->currentWidget(), grid());
  // Tiles are made some time after the groups are added, so the test waits for the first ones and
  // then lets pending events finish before it takes the count.
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid()->tilesMade() > 0; }, llog_testing::WaitLimitMs(10000)));
  QApplication::processEvents();
  const int made = grid()->tilesMade();
  EXPECT_LT(made, 200) << "a tile for every item";
  ASSERT_NE(grid()->itemWidget(grid()->item(0)), nullptr);
  // itemWidget() only looks, while thumbnailWidget() creates a missing tile; using the latter here
  // would spoil the check.
  EXPECT_EQ(grid()->itemWidget(grid()->item(2999)), nullptr);
  // Every item has the size a tile asks for when it is made.
  EXPECT_EQ(grid()->item(2999)->sizeHint(), FootageThumbnailWidget("/nowhere/VID_0000.mp4", {}).sizeHint());
  // Scrolled to its end, the last tiles come; the first stay.
  grid()->scrollToBottom();
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid()->itemWidget(grid()->item(2999)) != nullptr; },
                              llog_testing::WaitLimitMs(10000)));
  EXPECT_NE(grid()->itemWidget(grid()->item(0)), nullptr);
  // The jump to the end may add about one more batch, not the tiles passed on the way: with 40
  // made at first, the total has to stay below 90.
  EXPECT_LT(grid()->tilesMade(), 2 * made + 10);
  // What the tiles show follows the grid's own state: a tile made after
  // its item was selected shows it selected.
  QStringList middle{many[1500]->groupPath()};
  grid()->selectFiles(middle, true);
  // Selecting an item must not create its tile. The next line does create it, and the new tile has
  // to take its selected state from the grid.
  ASSERT_EQ(grid()->itemWidget(grid()->item(1500)), nullptr);
  EXPECT_TRUE(grid()->thumbnailWidget(middle.first())->isSelected());
  EXPECT_TRUE(grid()->selectedFiles().contains(middle.first()));
  QStringList all;
  for (const auto& group : many) all << group->groupPath();
  panel_->removeFootages(all);
  EXPECT_EQ(grid()->count(), 0);
  // The count falls back to 0 when the tiles go, so it tells how many exist, not how many were
  // ever made.
  EXPECT_EQ(grid()->tilesMade(), 0);
  EXPECT_TRUE(grid()->findChildren<FootageThumbnailWidget*>().isEmpty());
}

// Two footages of one file name from two folders are told apart by their
// folders, in the rows and under the tiles; alone again, a name is plain.
TEST_F(FootagePanel, FootagesOfOneNameShowTheirFolders) {
  QVector<std::shared_ptr<SourceGroup>> groups;
  // The first two share a file name, the first and third share a folder. Only the name decides, so
  // the third stays plain.
  for (const char* path : {"/cards/one/photo.corp", "/cards/two/photo.corp", "/cards/one/other.corp"}) {
    auto group = std::make_shared<SourceGroup>();
    group->setGroupPath(path);
    group->addPath(path);
    group->setFootageType(3);
    AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(path, group);
    groups << group;
  }
  panel_->addSourceGroups(groups);
  // Gives a readable text when the row is missing, so the comparison fails with a message instead
  // of a crash.
  const auto rowText = [&](const QString& path) {
    for (int i = 0; i < tree()->topLevelItemCount(); ++i)
      if (tree()->topLevelItem(i)->data(0, kPathRole).toString() == path) return tree()->topLevelItem(i)->text(0);
    return QString("(no row)");
  };
  const struct {
    const char* path;
    const char* shown;
  } rows[] = {{"/cards/one/photo.corp", "photo.corp (/cards/one)"},
              {"/cards/two/photo.corp", "photo.corp (/cards/two)"},
              {"/cards/one/other.corp", "other.corp"}};
  for (const auto& row : rows) {
    EXPECT_EQ(rowText(row.path), row.shown);
    EXPECT_EQ(grid()->thumbnailWidget(row.path)->shownName(), row.shown);
  }
  // With the second one gone the name is unique again, so the text of the row and tile that stay
  // has to be worked out anew.
  panel_->removeFootages({"/cards/two/photo.corp"});
  EXPECT_EQ(rowText("/cards/one/photo.corp"), "photo.corp");
  EXPECT_EQ(grid()->thumbnailWidget("/cards/one/photo.corp")->shownName(), "photo.corp");
}

TEST_F(FootagePanel, FilledPanelPicture) {
  Fill();
  // Lets pending layout and tile creation finish, so the picture shows the filled panel.
  QApplication::processEvents();
  const QImage picture = panel_->grab().toImage();
  EXPECT_FALSE(picture.isNull());
  // The picture goes into the working directory for a person to look at. It is not compared with a
  // reference; the test only requires that it can be drawn and saved.
  EXPECT_TRUE(picture.save(QDir::current().filePath("footage_panel_filled.png")));
}

}  // namespace
}  // namespace atelier
