// The export task list through its real dialog on the offscreen platform:
// rows from Pending through the progress to their end (sizes, texts, colours
// as tables), the summary, stopping (the question box answered by a timer),
// removing and clearing rows, opening the folder (a file URL receiver), the
// reports the list must ignore, and the usage records it writes (read back
// with the sqlite3 program).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "atelier_testing/test_support.h"
#include "models/analytics/event_storage.h"
#include "models/analytics/event_tracker.h"
#include "models/persistent_export_param.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/workspace_settings.h"
#include "widgets/export_task_model.h"
#include "widgets/export_tasks_list.h"

namespace atelier {
namespace {

using Model = ExportTaskModel;

// Receives the URLs the list asks the desktop to open.
class UrlReceiver : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls.push_back(url); }
};

// The fixed values come back in the tooltip test: 4500000 is shown as 4.50Mbps, and 2.75 - 1.25 as
// a duration of 1.5. Both times are exact in binary floating point, so rounding cannot disturb the
// text.
std::shared_ptr<PersistentExportParam> Record(const QString& dest, const QString& source = "/in/shot.corv") {
  auto p = std::make_shared<PersistentExportParam>();
  p->destFile = dest;
  p->filePath = source;
  p->setResolution(3840, 1920);
  p->bitrate = 4500000;
  p->startTime = 1.25f;
  p->endTime = 2.75f;
  return p;
}

// Answers the next question box with the button once it is the active modal.
void answerNextBox(QMessageBox::StandardButton button, QString* text = nullptr) {
  // The question box runs its own event loop inside the call under test, and that call does not
  // return until a button is clicked. A timer with interval 0 keeps firing in the inner loop, so
  // it has to be started before the call. Start it only before a call that will ask, since it
  // polls until a box appears.
  auto* poll = new QTimer;
  poll->setInterval(0);
  QObject::connect(poll, &QTimer::timeout, [poll, button, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    // The timer stops before the click because the click may let events run, and a second timeout
    // would then act on a box that is already closing. This code runs inside the timer's own
    // signal, hence deleteLater instead of delete.
    poll->stop();
    poll->deleteLater();
    // Copied before the click, while the box certainly still exists. The caller's string must
    // outlive the poll.
    if (text) *text = box->text();
    box->button(button)->click();
  });
  poll->start();
}

// The usage records stored since `after` (their JSON lines, oldest first).
std::vector<nlohmann::json> recordsAfter(int after) {
  bool ok = false;
  const std::string out = testing::runTool(
      {"sqlite3", EventTracker::instance().storage().path(),
       "SELECT data FROM events WHERE id > " + std::to_string(after) + " ORDER BY id;"},
      ok);
  std::vector<nlohmann::json> records;
  if (!ok) return records;
  size_t start = 0;
  // For "{}\n{}\n" (6 characters) the first pass takes 0 to 2 and moves start to 3, the second
  // takes 3 to 5 and moves start to 6, which ends the loop. Output without a final newline leaves
  // through the break once its last line is parsed.
  while (start < out.size()) {
    const size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty()) records.push_back(nlohmann::json::parse(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return records;
}

// Tests take this mark just before an action and hand it to recordsAfter, which then returns only
// what was stored later. ifnull turns the null maximum of an empty table into 0, as std::stoi
// throws on empty text.
int lastRecordId() {
  bool ok = false;
  const std::string out =
      testing::runTool({"sqlite3", EventTracker::instance().storage().path(), "SELECT ifnull(max(id), 0) FROM events;"}, ok);
  return ok ? std::stoi(out) : 0;
}

class ExportTasks : public ::testing::Test {
 protected:
  // Collecting is on because several tests read usage records back, and the sound is off so that
  // finished tasks stay quiet. Both settings live in a shared instance, so they are set again for
  // each test.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    WorkspaceSettings::instance().setCollectUserData(true);
    WorkspaceSettings::instance().setPlaySound(false);
    list_ = std::make_unique<ExportTasksList>();
    model_ = list_->model();
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  // A file of the size (sparse).
  QString File(const QString& name, qint64 bytes) const {
    // WriteOnly truncates a file that already exists, so one name can be used again with another
    // size. The file is closed when f leaves scope, before the caller hands the path to the list.
    QFile f(Path(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_TRUE(f.resize(bytes));
    return Path(name);
  }
  QString text(int row, int column) const { return model_->index(row, column).data().toString(); }
  QString tip(int row, int column) const { return model_->index(row, column).data(Qt::ToolTipRole).toString(); }
  // Invalid while a row is Pending, 0 while it exports, 1 when it is done and 3 after an error or
  // a cancel.
  QVariant state(int row) const { return model_->index(row, Model::kStatusColumn).data(Model::kStateRole); }
  QString label(const char* name) const { return list_->findChild<QLabel*>(name)->text(); }

  // Declared before list_ and so destroyed after it: the files are still there while the list
  // shuts down.
  QTemporaryDir dir_;
  std::unique_ptr<ExportTasksList> list_;
  // Taken from list_, so it has to be fetched again whenever list_ is replaced.
  Model* model_ = nullptr;
};

TEST_F(ExportTasks, TheDialogAndItsTable) {
  EXPECT_EQ(list_->windowTitle(), "Export Tasks");
  EXPECT_EQ(list_->size(), QSize(800, 424));
  EXPECT_FALSE(list_->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(list_->windowFlags() & Qt::CustomizeWindowHint);
  EXPECT_EQ(model_->columnCount(), 4);
  const char* headers[] = {"File Name", "File Size", "Status", "Operation"};
  for (int c = 0; c < 4; ++c) EXPECT_EQ(model_->headerData(c, Qt::Horizontal).toString(), headers[c]);
  EXPECT_EQ(label("taskCounter"), "0/0");
  EXPECT_EQ(label("totalFileSize"), "0.0KB");
  EXPECT_EQ(label("progressPercentage"), "0.00%");
  EXPECT_EQ(list_->findChild<QProgressBar*>("totalProgress")->maximum(), 100);
}

TEST_F(ExportTasks, RowsGoFromPendingThroughTheirProgressToTheirEnd) {
  // 2621440 bytes are 2.5 MiB, so the row will read 2.50MB and the summary 2.5MB. The file exists
  // from the start, yet the size column stays "--" until the task finishes.
  const QString dest = File("clip.mp4", 5 * 1024 * 1024 / 2);
  ASSERT_TRUE(list_->addTask(Record(dest)));
  ASSERT_EQ(model_->rowCount(), 1);
  EXPECT_EQ(text(0, 0), dest);
  EXPECT_TRUE(QRegularExpression("^<b>Source:</b> /in/shot.corv<br/><b>Resolution:</b> 3840x1920<br/>"
                                 "<b>Bitrate:</b> 4.50Mbps<br/><b>Duration:</b> 1.5<br/><b>Start Time:</b> "
                                 "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                  .match(tip(0, 0))
                  .hasMatch())
      << tip(0, 0).toStdString();
  EXPECT_EQ(text(0, 1), "--");
  EXPECT_EQ(text(0, 2), "Pending");
  EXPECT_FALSE(state(0).isValid());
  EXPECT_EQ(model_->index(0, 2).data(Model::kSourceRole).toString(), "/in/shot.corv");
  EXPECT_FALSE(list_->hasExportingTask()) << "a Pending row is not exporting";

  list_->OnSingleTaskProgressChanged(dest, 0.45);
  // The report carries a fraction and the row shows percent. This first report is also what turns
  // the row from Pending into exporting.
  EXPECT_EQ(text(0, 2), "45.00%");
  EXPECT_EQ(tip(0, 2), "Exporting");
  EXPECT_EQ(state(0), QVariant(0));
  EXPECT_TRUE(list_->hasExportingTask());
  EXPECT_EQ(label("progressPercentage"), "45.00%");

  list_->onTaskFinished(dest, cor::Exporter::kStateFinished, 0, "Finished");
  EXPECT_EQ(text(0, 2), "Done");
  // A success has its own wording, and the "Finished" passed in is not shown. For the other ends
  // below the tooltip is the passed description.
  EXPECT_EQ(tip(0, 2), "Succeed");
  EXPECT_EQ(text(0, 1), "2.50MB");
  EXPECT_EQ(state(0), QVariant(1));
  EXPECT_FALSE(list_->hasExportingTask());
  EXPECT_EQ(label("taskCounter"), "1/1");
  EXPECT_EQ(label("totalFileSize"), "2.5MB");
  EXPECT_EQ(label("progressPercentage"), "100.00%");

  // A late report for the finished row changes nothing.
  list_->OnSingleTaskProgressChanged(dest, 0.9);
  EXPECT_EQ(text(0, 2), "Done");
  EXPECT_EQ(state(0), QVariant(1));

  // The other ends, and the colours and alignment of every row.
  struct End {
    cor::Exporter::State state;
    const char* desc;
    const char* status;
  };
  for (const End& e : std::vector<End>{{cor::Exporter::kStateCancelled, "Cancel", "Canceled"},
                                       {cor::Exporter::kStateError, "No encoder", "Error: No encoder"}}) {
    // The state's number makes each destination different, since a second task for the same one
    // would be refused.
    const QString other = Path(QString("end_%1.mp4").arg(int(e.state)));
    ASSERT_TRUE(list_->addTask(Record(other)));
    int row = -1;
    ASSERT_TRUE(list_->findTask(other, &row));
    list_->OnSingleTaskProgressChanged(other, 0.2);
    list_->onTaskFinished(other, e.state, -7, e.desc);
    // A cancel has a fixed status text, while an error shows its description behind "Error: ". The
    // code -7 appears in neither.
    EXPECT_EQ(text(row, 2), e.status);
    EXPECT_EQ(tip(row, 2), e.desc);
    EXPECT_EQ(state(row), QVariant(3));
    EXPECT_EQ(text(row, 1), "--");
    list_->OnSingleTaskProgressChanged(other, 0.5);
    EXPECT_EQ(text(row, 2), e.status) << "a late report cannot revive the row";
  }
  for (int row = 0; row < model_->rowCount(); ++row) {
    for (int column = 0; column < 4; ++column) {
      const QColor colour = model_->index(row, column).data(Qt::ForegroundRole).value<QColor>();
      // By now the table holds one done, one cancelled and one failed row, so both colours occur.
      // Red is limited to the status cell; the other cells of the same row stay white.
      const bool red = column == 2 && state(row) == QVariant(3);
      EXPECT_EQ(colour, red ? QColor(230, 69, 69) : QColor(255, 255, 255)) << row << "," << column;
      const QVariant align = model_->index(row, column).data(Qt::TextAlignmentRole);
      if (column == 0) {
        EXPECT_FALSE(align.isValid());
      } else {
        // 132 is Qt::AlignCenter: 128 for the vertical centre plus 4 for the horizontal one. The
        // file name column gives no alignment and leaves it to the view.
        EXPECT_EQ(align.toInt(), 132);
      }
    }
  }
}

TEST_F(ExportTasks, SizesOfFinishedOutputsInTheRowAndTheSummary) {
  struct Case {
    const char* what;
    qint64 bytes;  // -1: a folder of two photos of 300 KiB
    const char* row;
    const char* summary;
  };
  const qint64 MiB = 1024 * 1024;
  // The cases mark where the unit changes. MiB / 20 drops its fraction to 52428 bytes, and 52428 /
  // 1024 is 51.199, shown as 51.20 and 51.2. 86456 / 1024 is 84.4297, shown as 84.43 and 84.4.
  // Exactly 1 MiB is already in MB, but exactly 1024 MiB is not yet in GB; 1536 MiB is.
  const std::vector<Case> cases = {
      {"0.05 MiB", MiB / 20, "51.20KB", "51.2KB"},
      {"a photo of 84.43 KB", 86456, "84.43KB", "84.4KB"},
      {"0.5 MiB", MiB / 2, "512.00KB", "512.0KB"},
      {"1 MiB", MiB, "1.00MB", "1.0MB"},
      {"1024 MiB", 1024 * MiB, "1024.00MB", "1024.0MB"},
      {"1.5 GiB", 1536 * MiB, "1.50GB", "1.5GB"},
      {"a folder of frames", -1, "600.00KB", "600.0KB"},
      {"a missing file", 0, "0.00KB", "0.0KB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new list for each case keeps the tested task in row 0 and the summary free of earlier
    // sizes. It also lets out.mp4 be added again without counting as a duplicate.
    list_ = std::make_unique<ExportTasksList>();
    model_ = list_->model();
    QString dest;
    if (c.bytes < 0) {
      QDir(dir_.path()).mkpath("frames");
      // For a folder the sizes of its files are added up: 2 x 300 KiB gives 600.00KB.
      File("frames/a_1.jpg", 300 * 1024);
      File("frames/a_2.jpg", 300 * 1024);
      dest = Path("frames");
    } else if (c.bytes == 0) {
      // Nothing creates this path, so the task ends as done with no output on disk, and its size
      // reads as zero instead of "--".
      dest = Path("never.mp4");
    } else {
      dest = File("out.mp4", c.bytes);
    }
    ASSERT_TRUE(list_->addTask(Record(dest)));
    list_->onTaskFinished(dest, cor::Exporter::kStateFinished, 0, "Finished");
    EXPECT_EQ(text(0, 1), c.row);
    EXPECT_EQ(label("totalFileSize"), c.summary);
  }
}

TEST_F(ExportTasks, TheSummaryAveragesTheActiveTasks) {
  QSignalSpy progress(list_.get(), &ExportTasksList::exportProgressChanged);
  const QString a = File("a.mp4", 1024), b = Path("b.mp4");
  ASSERT_TRUE(list_->addTask(Record(a)));
  ASSERT_TRUE(list_->addTask(Record(b)));
  list_->onTaskFinished(a, cor::Exporter::kStateFinished, 0, "Finished");
  list_->OnSingleTaskProgressChanged(b, 0.5);
  // The done task counts as 100 and the running one as 50: (100 + 50) / 2 is 75.
  EXPECT_EQ(label("progressPercentage"), "75.00%");
  EXPECT_EQ(list_->findChild<QProgressBar*>("totalProgress")->value(), 75);
  EXPECT_EQ(label("taskCounter"), "1/2");
  EXPECT_EQ(label("totalFileSize"), "1.0KB") << "1 KiB of finished output";
  ASSERT_FALSE(progress.isEmpty());
  const QList<QVariant> last = progress.last();
  // The signal carries the number of done rows, the number of rows and the average in percent,
  // matching the labels checked above.
  EXPECT_EQ(last.at(0).toInt(), 1);
  EXPECT_EQ(last.at(1).toInt(), 2);
  EXPECT_DOUBLE_EQ(last.at(2).toDouble(), 75.0);
}

// Done, failed and cancelled rows are counted apart, and a failed row
// keeps the bar from being full: it counts in the average with nothing done.
TEST_F(ExportTasks, TheSummaryCountsFailedAndCancelledRowsApartAndAFailureKeepsTheBarShort) {
  QSignalSpy progress(list_.get(), &ExportTasksList::exportProgressChanged);
  const QString photo = File("photo.jpg", 592 * 1024), video = Path("video.mp4"), stopped = Path("stopped.mp4");
  ASSERT_TRUE(list_->addTask(Record(photo)));
  ASSERT_TRUE(list_->addTask(Record(video)));
  auto* bar = list_->findChild<QProgressBar*>("totalProgress");
  list_->onTaskFinished(photo, cor::Exporter::kStateFinished, 0, "Finished");
  // The 97 percent reached before the failure must not survive it. Kept, it would make the average
  // (100 + 97) / 2, or 98.5; with nothing counted as done it is (100 + 0) / 2, or 50.
  list_->OnSingleTaskProgressChanged(video, 0.97);
  list_->onTaskFinished(video, cor::Exporter::kStateError, -28, "No space left on device");
  EXPECT_EQ(label("taskCounter"), "1/2, 1 failed");
  EXPECT_EQ(label("totalFileSize"), "592.0KB") << "the failed row adds nothing";
  EXPECT_EQ(label("progressPercentage"), "50.00%");
  EXPECT_EQ(bar->value(), 50);
  EXPECT_LT(bar->value(), bar->maximum());
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_EQ(progress.last().at(0).toInt(), 1);
  EXPECT_LT(progress.last().at(2).toDouble(), 100.0);

  // A cancelled row is counted apart too and leaves the average.
  ASSERT_TRUE(list_->addTask(Record(stopped)));
  list_->OnSingleTaskProgressChanged(stopped, 0.3);
  list_->onTaskFinished(stopped, cor::Exporter::kStateCancelled, 0, "Cancel");
  // The total still includes the cancelled row, but the average does not: (100 + 0) / 2 stays 50,
  // where dividing by three rows would give 33.33.
  EXPECT_EQ(label("taskCounter"), "1/3, 1 failed, 1 canceled");
  EXPECT_EQ(label("progressPercentage"), "50.00%");

  // Cleared, the ended rows leave the counts with their rows.
  list_->OnClearFinishedTasks();
  EXPECT_EQ(label("taskCounter"), "0/0");
}

TEST_F(ExportTasks, ReportsTheListMustIgnore) {
  const QString dest = Path("one.mp4");
  ASSERT_TRUE(list_->addTask(Record(dest)));
  // Taken after the add, so that anything stored while adding is not counted.
  const int before = lastRecordId();
  QSignalSpy changed(model_, &QAbstractItemModel::dataChanged);
  // An unknown destination: no change, no usage record.
  list_->OnSingleTaskProgressChanged(Path("other.mp4"), 0.5);
  list_->onTaskFinished(Path("other.mp4"), cor::Exporter::kStateFinished, 0, "Finished");
  EXPECT_EQ(changed.count(), 0);
  EXPECT_TRUE(recordsAfter(before).empty());
  // A second record of one destination is refused; letter case counts.
  EXPECT_FALSE(list_->addTask(Record(dest)));
  EXPECT_EQ(model_->rowCount(), 1);
  EXPECT_TRUE(list_->addTask(Record(Path("ONE.mp4"))));
  EXPECT_EQ(model_->rowCount(), 2);
  // Empty destinations are never duplicates and never found.
  EXPECT_TRUE(list_->addTask(Record(QString())));
  EXPECT_TRUE(list_->addTask(Record(QString())));
  EXPECT_EQ(model_->rowCount(), 4);
  EXPECT_FALSE(list_->findTask(QString()));
  // A null record is refused through the return value, like a duplicate.
  EXPECT_FALSE(list_->addTask(nullptr));
}

TEST_F(ExportTasks, StoppingAsksFirstAndRemovingFinishedRows) {
  QSignalSpy deleted(list_.get(), &ExportTasksList::taskDeleted);
  // The running task's source is a registered footage unit, as the footage
  // library registers it: its records carry the unit's file properties.
  auto groups = std::make_shared<SourceGroupManager>();
  auto unit = std::make_shared<SourceGroup>();
  unit->addPaths({"/in/running.mp4"});
  // The key is the path that the running task's record gets as its source, which is what ties the
  // usage record to this unit.
  groups->addSourceGroup("/in/running.mp4", unit);
  // The lambda holds its own shared pointer, so the manager lives as long as it stays registered.
  // The session is a shared instance, so the test takes the sources out again once the record has
  // been read.
  AnalyticsSession::instance().setFootageSources({}, [groups] { return groups; });
  const QString running = Path("running.mp4"), done = File("done.mp4", 4096), failed = Path("failed.mp4");
  // Added in this order they become rows 0, 1 and 2, which the indexes below rely on.
  for (const QString& d : {running, done, failed}) ASSERT_TRUE(list_->addTask(Record(d, "/in/" + QFileInfo(d).fileName())));
  list_->OnSingleTaskProgressChanged(running, 0.45);
  list_->onTaskFinished(done, cor::Exporter::kStateFinished, 0, "Finished");
  list_->onTaskFinished(failed, cor::Exporter::kStateError, -1, "boom");

  // Cancel in the question box: nothing happens.
  QString question;
  answerNextBox(QMessageBox::Cancel, &question);
  list_->OnDeleteTaskClicked(model_->index(0, 3));
  EXPECT_EQ(question, "The task is not finished yet, are you sure you want to cancel?");
  EXPECT_EQ(deleted.count(), 0);
  EXPECT_EQ(state(0), QVariant(0));

  // OK: the row says Canceled in red, and the window is told.
  const int before = lastRecordId();
  answerNextBox(QMessageBox::Ok);
  list_->OnDeleteTaskClicked(model_->index(0, 3));
  ASSERT_EQ(deleted.count(), 1);
  // takeFirst also empties the spy, so the next count starts from zero.
  EXPECT_EQ(deleted.takeFirst().at(0).toStringList(), QStringList{running});
  // Stopping changes the row but leaves it in the table; OnClearFinishedTasks takes it away
  // further down.
  EXPECT_EQ(model_->rowCount(), 3);
  EXPECT_EQ(text(0, 2), "Canceled");
  EXPECT_EQ(state(0), QVariant(3));
  EXPECT_EQ(model_->index(0, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(230, 69, 69));
  const auto records = recordsAfter(before);
  // There is exactly one record. It holds the progress at the moment of stopping, written as the
  // row showed it, and the source path of the registered unit.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["data"]["#event_name"], "export_canceled");
  EXPECT_EQ(records[0]["data"]["properties"]["export_percentage"], "45.00%");
  EXPECT_EQ(records[0]["data"]["properties"]["file_name"], "/in/running.mp4");
  AnalyticsSession::instance().setFootageSources({}, {});
  // Its end arriving later overwrites the row.
  list_->onTaskFinished(running, cor::Exporter::kStateCancelled, 0, "Cancel");
  EXPECT_EQ(text(0, 2), "Canceled");

  // A done row goes without a signal; an ended one with it.
  list_->OnDeleteTaskClicked(model_->index(1, 3));
  EXPECT_EQ(deleted.count(), 0);
  EXPECT_FALSE(list_->findTask(done));
  int row = -1;
  // Removing the done row moved this one up from 2 to 1, so its row is looked up again.
  ASSERT_TRUE(list_->findTask(failed, &row));
  list_->OnDeleteTaskClicked(model_->index(row, 3));
  ASSERT_EQ(deleted.count(), 1);
  EXPECT_EQ(deleted.takeFirst().at(0).toStringList(), QStringList{failed});
  // The cancelled running.mp4 is left in row 0, so the next task added becomes row 1.
  EXPECT_EQ(model_->rowCount(), 1);

  // A Pending row asks too, and says Canceled in red.
  const QString waiting = Path("waiting.mp4");
  ASSERT_TRUE(list_->addTask(Record(waiting)));
  answerNextBox(QMessageBox::Ok);
  list_->OnDeleteTaskClicked(model_->index(1, 3));
  ASSERT_EQ(deleted.count(), 1);
  EXPECT_EQ(text(1, 2), "Canceled");
  EXPECT_EQ(state(1), QVariant(3));

  // A removed destination added again keeps its inactive progress entry.
  list_->OnClearFinishedTasks();
  EXPECT_EQ(model_->rowCount(), 0);
  ASSERT_TRUE(list_->addTask(Record(waiting)));
  list_->OnSingleTaskProgressChanged(waiting, 0.5);
  EXPECT_EQ(label("progressPercentage"), "0.00%");
}

TEST_F(ExportTasks, ClearRemovesTheEndedRows) {
  const QString a = File("a.mp4", 2 * 1024 * 1024), b = Path("b.mp4"), c = Path("c.mp4"),
                d = File("d.mp4", 1024 * 1024);
  // Rows 0, 2 and 3 will end while row 1 keeps running. Clearing therefore has to remove a row
  // above the one that stays and two neighbours below it, with the indexes shifting as it goes.
  for (const QString& dest : {a, b, c, d}) ASSERT_TRUE(list_->addTask(Record(dest)));
  list_->onTaskFinished(a, cor::Exporter::kStateFinished, 0, "Finished");
  list_->OnSingleTaskProgressChanged(b, 0.3);
  list_->onTaskFinished(c, cor::Exporter::kStateError, 5, "bad");
  list_->onTaskFinished(d, cor::Exporter::kStateFinished, 0, "Finished");
  EXPECT_EQ(label("totalFileSize"), "3.0MB");
  const int before = lastRecordId();
  list_->OnClearFinishedTasks();
  ASSERT_EQ(model_->rowCount(), 1);
  EXPECT_EQ(text(0, 0), b);
  // The total covers only rows still in the table, so the 3 MiB of a and d leave with them.
  EXPECT_EQ(label("totalFileSize"), "0.0KB");
  EXPECT_EQ(label("taskCounter"), "0/1");
  const auto records = recordsAfter(before);
  // One record stands for the click, not one for each of the three rows it removed.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["data"]["#event_name"], "click_clear");
}

TEST_F(ExportTasks, UsageRecordsOfEndedExports) {
  const QString ok = File("ok.mp4", 10), bad = Path("bad.mp4"), stopped = Path("stopped.mp4");
  for (const QString& dest : {ok, bad, stopped}) ASSERT_TRUE(list_->addTask(Record(dest)));
  const int before = lastRecordId();
  list_->onTaskFinished(ok, cor::Exporter::kStateFinished, 0, "Finished");
  list_->onTaskFinished(bad, cor::Exporter::kStateError, -22, "Could not open the encoder");
  list_->onTaskFinished(stopped, cor::Exporter::kStateCancelled, 0, "Cancel");
  const auto records = recordsAfter(before);
  ASSERT_EQ(records.size(), 3u);
  struct Expected {
    QString dest;
    const char* status;
  };
  const Expected expected[] = {{ok, "succeed"}, {bad, "error"}, {stopped, "canceled"}};
  // Records come back in id order, so record i belongs to the i-th call above.
  for (int i = 0; i < 3; ++i) {
    const auto& data = records[i]["data"];
    EXPECT_EQ(data["#event_name"], "export_finished");
    EXPECT_EQ(data["properties"]["output_file_path"], expected[i].dest.toStdString());
    EXPECT_EQ(data["properties"]["status"], expected[i].status);
    // Only the failed export, at index 1, has a reason. For the others the key must be absent, not
    // just empty.
    EXPECT_EQ(data["properties"].contains("failure_reason"), i == 1);
  }
  // The failure's own reason and code, not one text for every error.
  EXPECT_EQ(records[1]["data"]["properties"]["failure_reason"], "Could not open the encoder");
  EXPECT_EQ(records[1]["data"]["properties"]["failure_code"], -22);
}

TEST_F(ExportTasks, OpenInFolderOpensTheFolder) {
  UrlReceiver receiver;
  // From here on a file URL goes to the receiver instead of the desktop, so no file manager
  // starts. The receiver's method is found by its name through the meta-object, so it has to stay
  // a slot called open.
  QDesktopServices::setUrlHandler("file", &receiver, "open");
  const QString there = File("there.mp4", 10);
  // Neither the file nor the folder sub exists. The folder is worked out from the path alone and
  // is still passed on.
  const QString gone = Path("sub/gone.mp4");
  ASSERT_TRUE(list_->addTask(Record(there)));
  ASSERT_TRUE(list_->addTask(Record(gone)));
  list_->OnOpenInFolderClicked(model_->index(0, 3));
  list_->OnOpenInFolderClicked(model_->index(1, 3));
  list_->OnOpenInFolderClicked(QModelIndex());
  // Placed before the assertions, so that the redirection is undone even when a failed ASSERT
  // leaves the function early.
  QDesktopServices::unsetUrlHandler("file");
  // Three calls give two URLs: the invalid index opens nothing.
  ASSERT_EQ(receiver.urls.size(), 2u);
  EXPECT_EQ(receiver.urls[0], QUrl::fromLocalFile(dir_.path()));
  EXPECT_EQ(receiver.urls[1], QUrl::fromLocalFile(Path("sub")));
}

TEST_F(ExportTasks, TheCompletionSoundNeverFailsATask) {
  // Made at build time beside the program: a short tone ffprobe reads.
  bool ok = false;
  const std::string codec = testing::runTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of",
                                              "csv=p=0", ExportTasksList::completionSoundPath().toStdString()},
                                             ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(codec, "audio");
  // SetUp turned the sound off, and it has to be on before the task finishes.
  WorkspaceSettings::instance().setPlaySound(true);
  const QString dest = File("sound.mp4", 10);
  ASSERT_TRUE(list_->addTask(Record(dest)));
  list_->onTaskFinished(dest, cor::Exporter::kStateFinished, 0, "Finished");
  EXPECT_EQ(text(0, 2), "Done");
  // Lets events queued by the finished task run, so that the state is checked after them as well.
  QCoreApplication::processEvents();
  EXPECT_EQ(state(0), QVariant(1));
}

}  // namespace
}  // namespace atelier

#include "export_tasks_list_test.moc"
