// The update dialog through its real widgets: what it shows, how it ends, the
// start-up check setting as the INI file holds it, and its form.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <QWindow>
#include <functional>

#include <gtest/gtest.h>

#include "models/workspace_settings.h"
#include "utilities/app_version.h"
#include "widgets/update_dialog.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

// The tests build UpdateDialog objects and reach their widgets, layouts included, by object name
// through child(), so a name changed in the form has to change here too. Modal cases go through
// runAnswered(), which acts on the dialog from inside its own exec() loop. WorkspaceSettings is
// one instance shared by the whole program, so a test that depends on the start-up check puts the
// setting in place before it builds the dialog. What was stored is then read as raw text through
// iniText(), apart from the store's own getter.
const char kKey[] = "preference/check_updates_on_startup";

// The search goes through all levels below the dialog and matches both type and name. A miss is
// recorded by EXPECT_NE, which does not stop the test, and null is returned, so callers that use
// the result at once rely on the name being there.
template <typename T>
T* child(QWidget& dialog, const char* name) {
  T* found = dialog.findChild<T*>(QLatin1String(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

// Whether any run of the document is bold.
bool hasBoldText(const QTextDocument& document) {
  // Formatting belongs to fragments, the runs of characters that share one format. "Faster
  // <b>stitching</b> of night clips" makes three of them in one block, and the second ends the
  // search.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().fontWeight() >= QFont::Bold) return true;
  // An empty document still has one block, but without fragments, so it ends up here as not bold.
  return false;
}

// The INI file's text after the store has written it out.
QByteArray iniText() {
  // Changes may still be held in memory, so without this call the read below could see the file as
  // it was before them.
  WorkspaceSettings::instance().sync();
  QFile file(WorkspaceSettings::instance().fileName());
  // A file that can't be opened reads as empty text, the same as a file that holds no keys.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts every link the desktop is asked to open.
class LinkWatcher : public QObject {
  Q_OBJECT

 public:
  LinkWatcher() {
    // The handlers are set for the whole process: for these three schemes QDesktopServices calls
    // the slot here and starts no outside program. The slot is found by its name as a string, so
    // renaming open() would not be caught by the compiler.
    for (const char* scheme : {"http", "https", "file"}) QDesktopServices::setUrlHandler(scheme, this, "open");
  }
  ~LinkWatcher() override {
    // The registrations point at this object, so they have to be gone before it is.
    for (const char* scheme : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(scheme);
  }
  int opened = 0;

 public slots:
  void open(const QUrl&) { ++opened; }
};

// Runs the dialog modally; once it is the active modal window, `act` answers it.
int runAnswered(UpdateDialog& dialog, const std::function<void(QDialog&)>& act) {
  QTimer poll;
  // exec() does not return until the dialog is closed, so the answer has to come from its event
  // loop. An interval of 0 makes the timer fire on each pass of that loop.
  poll.setInterval(0);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // Passes that come before the dialog is up are skipped, and the timer tries again.
    if (modal == nullptr || !modal->isVisible()) return;
    // Stopped before the answer, because act may process events itself and a further timeout would
    // then answer twice.
    poll.stop();
    act(*modal);
  });
  poll.start();
  // act has to close the dialog, as nothing else here ends this call. The result is 1 for accepted
  // and 0 for rejected.
  return dialog.exec();
}

TEST(UpdateDialog, ShowsTheProgramsVersionTheLatestVersionAndTheNotes) {
  // The constant and the macro must hold the same version. The label is compared below with the
  // literal "3.5.1", which has to change along with them.
  EXPECT_STREQ(kApplicationVersion, ATELIER_PROJECT_VERSION);
  struct Row {
    const char* latest;
    QString notes;
    bool rich;
    QString shown;
  };
  // The rows cover notes in HTML, whose tags disappear while the bold stays, plain notes whose "<"
  // and "&" must not be taken for markup, and no notes at all.
  const Row rows[] = {
      {"3.5.2", "<p>Faster <b>stitching</b> of night clips</p>", true, "Faster stitching of night clips"},
      {"3.6", "Fixes: 1 < 2 & <none> is kept as typed", false, "Fixes: 1 < 2 & <none> is kept as typed"},
      {"4.0.0", "", false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.latest);
    UpdateDialog dialog(row.latest, row.notes);
    EXPECT_EQ(dialog.windowTitle(), "Updates Available");
    EXPECT_EQ(child<QLabel>(dialog, "currentVersionLabel")->text(), "3.5.1");
    EXPECT_EQ(child<QLabel>(dialog, "latestVersionlLabel")->text(), row.latest);
    auto* notes = child<QTextEdit>(dialog, "udpateNotes");
    EXPECT_EQ(notes->toPlainText(), row.shown);
    EXPECT_EQ(hasBoldText(*notes->document()), row.rich);
    EXPECT_EQ(notes->document()->isEmpty(), row.shown.isEmpty());
    // Shown only after the checks, so the constructor alone has to fill the form.
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog, llog_testing::WaitLimitMs(5000)));
  }
}

TEST(UpdateDialog, DownloadAcceptsLaterAndTheWindowsCloseReject) {
  struct Row {
    const char* what;
    std::function<void(QDialog&)> act;
    int result;
  };
  const Row rows[] = {
      {"DownLoad",
       [](QDialog& d) { QTest::mouseClick(d.findChild<QPushButton*>("downloadButton"), Qt::LeftButton); }, 1},
      {"Later", [](QDialog& d) { QTest::mouseClick(d.findChild<QPushButton*>("laterButton"), Qt::LeftButton); },
       0},
      // What the window system's close button sends to the window.
      {"close",
       [](QDialog& d) {
         // The event goes to the native window, not to the widget. That window exists by now,
         // because runAnswered() calls this only for a visible dialog.
         QCloseEvent close;
         QCoreApplication::sendEvent(d.windowHandle(), &close);
       },
       0},
  };
  // One watcher spans all the rows, so the count at the end covers each way of closing, with a
  // link present in the notes.
  LinkWatcher links;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    UpdateDialog dialog("3.5.2", "<p>notes with a <a href=\"https://example.com/get\">link</a></p>");
    EXPECT_EQ(runAnswered(dialog, row.act), row.result);
    EXPECT_FALSE(dialog.isVisible());
  }
  EXPECT_EQ(links.opened, 0);
}

TEST(UpdateDialog, EveryToggleOfTheStartupCheckIsStoredWhicheverButtonCloses) {
  struct Row {
    bool stored;
    int clicks;
    const char* closer;
  };
  const Row rows[] = {
      {true, 1, "laterButton"},   {true, 2, "laterButton"},   {false, 1, "laterButton"},
      {false, 2, "laterButton"},  {true, 1, "downloadButton"}, {false, 1, "downloadButton"},
  };
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  // The rows below write to this file, so it is checked to lie under the configuration folder
  // given by the environment.
  EXPECT_TRUE(settings.fileName().startsWith(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/"))
      << settings.fileName().toStdString();
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.stored << " " << row.clicks << " " << row.closer);
    // Set before the dialog is built, since the box must open with the stored value.
    settings.setCheckUpdatesOnStartup(row.stored);
    UpdateDialog dialog("3.5.2", "notes");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, llog_testing::WaitLimitMs(5000)));
    auto* box = child<QCheckBox>(dialog, "checkOnStartup");
    EXPECT_EQ(box->isChecked(), row.stored);
    for (int i = 0; i < row.clicks; ++i) QTest::mouseClick(box, Qt::LeftButton);
    // An odd number of clicks flips the stored value and an even number restores it: {true, 2}
    // expects true, {false, 1} also expects true.
    const bool expected = row.clicks % 2 ? !row.stored : row.stored;
    EXPECT_EQ(box->isChecked(), expected);
    QTest::mouseClick(child<QPushButton>(dialog, row.closer), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    const QByteArray text = iniText();
    // QSettings writes the part of a key before the slash as a section and the rest as a line
    // under it, so the two are looked for separately.
    EXPECT_TRUE(text.contains("[preference]")) << text.constData();
    EXPECT_TRUE(text.contains(QByteArray("check_updates_on_startup=") + (expected ? "true" : "false")))
        << text.constData();
    EXPECT_EQ(settings.checkUpdatesOnStartup(), expected);
  }
}

TEST(UpdateDialog, AnAbsentSettingShowsTheCheckOnAndOpeningWritesNothing) {
  {
    QSettings other(WorkspaceSettings::instance().fileName(), QSettings::IniFormat);
    // Removed through a second QSettings on the same file. The assertion after the block stops the
    // test if the key is still there, since a stored true would look just like the default.
    other.remove(QLatin1String(kKey));
    other.sync();
  }
  ASSERT_FALSE(iniText().contains("check_updates_on_startup"));
  UpdateDialog dialog("3.5.2", "notes");
  EXPECT_TRUE(child<QCheckBox>(dialog, "checkOnStartup")->isChecked());
  EXPECT_EQ(runAnswered(dialog, [](QDialog& d) { d.reject(); }), 0);
  // The default that was shown must not be written back on closing, or an unset choice would
  // become a stored one.
  EXPECT_FALSE(iniText().contains("check_updates_on_startup"));
}

// Marks every text it is asked for in the form's context.
class ContextMarker : public QTranslator {
 public:
  // For other contexts the null string means no translation, and the source text is used as it
  // stands.
  QString translate(const char* context, const char* source, const char*, int) const override {
    return QLatin1String(context) == QLatin1String("updateNote") ? QStringLiteral("~") + QLatin1String(source)
                                                                   : QString();
  }
  // The base class, with no message file loaded, would report itself empty although this one does
  // supply texts.
  bool isEmpty() const override { return false; }
};

TEST(UpdateDialog, TheFormHasItsObjectNamesSettingsAndTextsInItsContext) {
  UpdateDialog dialog("3.5.2", "notes");
  EXPECT_EQ(dialog.objectName(), "updateNote");
  // Compared before any show(), while the size is still the one the constructor left.
  EXPECT_EQ(dialog.size(), QSize(247, 413));
  struct Row {
    const char* name;
    const char* kind;
  };
  const Row rows[] = {
      {"verticalLayout_2", "QVBoxLayout"},      {"frame", "QFrame"},
      {"verticalLayout", "QVBoxLayout"},        {"checkOnStartup", "QCheckBox"},
      {"horizontalLayout_2", "QHBoxLayout"},    {"label", "QLabel"},
      {"currentVersionLabel", "QLabel"},        {"horizontalLayout_3", "QHBoxLayout"},
      {"label_2", "QLabel"},                    {"latestVersionlLabel", "QLabel"},
      {"label_5", "QLabel"},                    {"udpateNotes", "QTextEdit"},
      {"updatesButtonContainer", "QFrame"},     {"horizontalLayout", "QHBoxLayout"},
      {"laterButton", "QPushButton"},           {"downloadButton", "QPushButton"},
  };
  for (const Row& row : rows) {
    QObject* object = dialog.findChild<QObject*>(QLatin1String(row.name));
    // Has to stop the test, because the next line uses the object.
    ASSERT_NE(object, nullptr) << row.name;
    EXPECT_TRUE(object->inherits(row.kind)) << row.name << " is a " << object->metaObject()->className();
  }
  auto* outer = child<QLayout>(dialog, "verticalLayout_2");
  EXPECT_EQ(outer->spacing(), 0);
  EXPECT_EQ(outer->contentsMargins(), QMargins());
  EXPECT_EQ(outer->itemAt(0)->widget(), child<QFrame>(dialog, "frame"));
  EXPECT_EQ(outer->itemAt(1)->widget(), child<QFrame>(dialog, "updatesButtonContainer"));
  for (const char* name : {"frame", "updatesButtonContainer"}) {
    EXPECT_EQ(child<QFrame>(dialog, name)->frameShape(), QFrame::StyledPanel) << name;
    EXPECT_EQ(child<QFrame>(dialog, name)->frameShadow(), QFrame::Raised) << name;
  }
  auto* inner = child<QLayout>(dialog, "verticalLayout");
  EXPECT_EQ(inner->itemAt(0)->widget(), child<QWidget>(dialog, "checkOnStartup"));
  EXPECT_EQ(inner->itemAt(1)->layout(), child<QLayout>(dialog, "horizontalLayout_2"));
  EXPECT_EQ(inner->itemAt(2)->layout(), child<QLayout>(dialog, "horizontalLayout_3"));
  EXPECT_EQ(inner->itemAt(3)->widget(), child<QWidget>(dialog, "label_5"));
  EXPECT_EQ(inner->itemAt(4)->widget(), child<QWidget>(dialog, "udpateNotes"));
  auto* buttons = child<QLayout>(dialog, "horizontalLayout");
  // itemAt() gives null past the end, so the count must hold before the items are used. The two
  // buttons stand between a spacer on each side.
  ASSERT_EQ(buttons->count(), 4);
  EXPECT_NE(buttons->itemAt(0)->spacerItem(), nullptr);
  EXPECT_EQ(buttons->itemAt(1)->widget(), child<QWidget>(dialog, "laterButton"));
  EXPECT_EQ(buttons->itemAt(2)->widget(), child<QWidget>(dialog, "downloadButton"));
  EXPECT_NE(buttons->itemAt(3)->spacerItem(), nullptr);
  EXPECT_TRUE(child<QTextEdit>(dialog, "udpateNotes")->isReadOnly());
  for (const char* name : {"laterButton", "downloadButton"}) {
    auto* button = child<QPushButton>(dialog, name);
    EXPECT_EQ(button->minimumSize(), QSize(72, 24)) << name;
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor) << name;
  }

  ContextMarker marker;
  // Installed only while the second dialog is built, so its constructor must fetch the texts. The
  // first dialog was built earlier and is expected to keep the plain ones.
  QCoreApplication::installTranslator(&marker);
  UpdateDialog translated("3.5.2", "notes");
  QCoreApplication::removeTranslator(&marker);
  const std::pair<const char*, const char*> texts[] = {
      {"checkOnStartup", "Check updates on startup"},
      {"label", "Current Version:"},
      {"label_2", "Latest Version:"},
      {"label_5", "Release Notes:"},
      {"laterButton", "Later"},
      {"downloadButton", "DownLoad"},
  };
  for (const auto& [name, text] : texts) {
    QWidget* widget = child<QWidget>(translated, name);
    // Labels, buttons and the check box all have a property named "text", so one lookup serves the
    // different classes.
    const QString shown = widget->property("text").toString();
    EXPECT_EQ(shown, QStringLiteral("~") + text) << name;
    EXPECT_EQ(child<QWidget>(dialog, name)->property("text").toString(), text) << name;
  }
  EXPECT_EQ(translated.windowTitle(), "~Updates Available");
  // The version labels are filled by the dialog, not translated.
  EXPECT_EQ(child<QLabel>(translated, "currentVersionLabel")->text(), "3.5.1");
}

}  // namespace
}  // namespace atelier

#include "update_dialog_test.moc"
