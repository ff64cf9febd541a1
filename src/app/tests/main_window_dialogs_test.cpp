// The window's two small companions: the plug-in advertisement (the course
// page for the interface language through the desktop's URL handler, only
// where a support site is configured; the reminder setting written at once)
// and the feature-introduction cover (where the callout and the hole go for
// a control, its size, the cover hidden again by "Got it", and each feature
// introduced once, across runs, per translated title).
#include <QCheckBox>
#include <QDesktopServices>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <QWidget>

#include <gtest/gtest.h>

#include "atelier_testing/test_support.h"
#include "models/workspace_settings.h"
#include "utilities/path_resolver.h"
#include "widgets/feature_introduction_widget.h"
#include "widgets/feature_widget.h"
#include "widgets/plugin_marketing_dialog.h"
#include "llog_testing/wait_limit.h"

namespace atelier {
namespace {

class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> urls;

 public slots:
  void open(const QUrl& url) { urls << url; }
};

// The support site's host for the life of a test (empty: none configured).
class SupportHost {
 public:
  explicit SupportHost(const char* host) { qputenv("ATELIER_SUPPORT_HOST", host); }
  ~SupportHost() { qunsetenv("ATELIER_SUPPORT_HOST"); }
};

TEST(PluginMarketingDialogTest, GotItOpensTheCoursePageForTheLanguage) {
  SupportHost host("support.example.test");
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("https", &catcher, "open");
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  const QString stored = settings.language();
  struct Case {
    const char* language;
    const char* locale;
  };
  for (const Case c : {Case{"zh_TW", "zh-cn"}, Case{"zh_CN", "zh-cn"}, Case{"de", "en-us"}, Case{"en", "en-us"}}) {
    settings.setLanguage(QString::fromLatin1(c.language));
    PluginMarketingDialog dialog;
    EXPECT_EQ(dialog.objectName(), "plugin_marketing_dialog");
    EXPECT_EQ(dialog.windowTitle(), "Adobe Premiere Pro Plugin");
    EXPECT_EQ(dialog.okButton()->text(), "Got it");
    catcher.urls.clear();
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.language;
    ASSERT_EQ(catcher.urls.size(), 1) << c.language;
    const QUrl& page = catcher.urls.first();
    EXPECT_EQ(page.scheme(), "https");
    EXPECT_EQ(page.host(), "support.example.test");
    EXPECT_EQ(page.path(), "/support/supportcourse");
    const QUrlQuery query(page);
    EXPECT_EQ(query.queryItemValue("post_id"), "17067");
    EXPECT_EQ(query.queryItemValue("locale"), c.locale) << c.language;
  }
  QDesktopServices::unsetUrlHandler("https");
  settings.setLanguage(stored);
}

TEST(PluginMarketingDialogTest, WithoutASupportSiteGotItOpensNothingAndAccepts) {
  SupportHost none("");
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("https", &catcher, "open");
  QDesktopServices::setUrlHandler("http", &catcher, "open");
  EXPECT_TRUE(PluginMarketingDialog::coursePage("en").isEmpty());
  PluginMarketingDialog dialog;
  dialog.show();
  dialog.okButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(catcher.urls.isEmpty());
  QDesktopServices::unsetUrlHandler("https");
  QDesktopServices::unsetUrlHandler("http");
}

TEST(PluginMarketingDialogTest, TheReminderBoxWritesTheSettingAtOnce) {
  WorkspaceSettings& settings = WorkspaceSettings::instance();
  settings.setShowPluginMarketingDialog(true);
  PluginMarketingDialog dialog;
  EXPECT_EQ(dialog.dontRemindBox()->text(), "Don't remind me again");
  dialog.dontRemindBox()->setChecked(true);
  EXPECT_FALSE(settings.showPluginMarketingDialog());  // before "Got it"
  dialog.dontRemindBox()->setChecked(false);
  EXPECT_TRUE(settings.showPluginMarketingDialog());
  dialog.dontRemindBox()->setChecked(true);
  dialog.close();  // the window's close button keeps what the box wrote
  EXPECT_FALSE(settings.showPluginMarketingDialog());
  settings.setShowPluginMarketingDialog(true);
}

// A control of 24 x 24 at a place of the test's choosing.
class Control : public FeatureWidget {
 public:
  explicit Control(QWidget* window, QPoint at) : window_(window), at_(at) {}
  void showWidget() override { emit widgetShow(); }  // the control is the test's window
  QPoint mapPositionTo(QWidget* target) override { return target == window_ ? at_ : QPoint(); }
  QPoint widgetPos() override { return at_; }
  int widgetWidth() override { return 24; }
  int widgetHeight() override { return 24; }

 private:
  QWidget* window_;
  QPoint at_;
};

TEST(FeatureIntroductionTest, TheCalloutSitsOverTheControlAndGotItHidesTheCover) {
  QWidget window;
  window.resize(1280, 800);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, llog_testing::WaitLimitMs(5000)));
  auto* cover = new FeatureIntroductionWidget(&window);
  cover->hide();
  Control control(&window, QPoint(500, 600));
  const QString description = QStringLiteral(
      "Clearix's AI algorithm enhances your photo's dynamic range and reduces noise automatically, resulting in a "
      "clearer, brighter shot.");
  auto feature = std::make_shared<Feature>(&control, QStringLiteral("Clearix"), description);
  cover->addFeature(feature);
  EXPECT_EQ(cover->features().size(), 1);
  emit feature->featureActived(*feature);
  ASSERT_NE(cover->popup(), nullptr);
  EXPECT_TRUE(cover->isVisible());
  EXPECT_EQ(cover->size(), window.size());
  IntroductionPopup* popup = cover->popup();
  EXPECT_EQ(popup->objectName(), "introduction_widget");
  const QSize size = IntroductionPopup::popupSize(description);
  EXPECT_EQ(size.width(), 240);
  EXPECT_GT(size.height(), 100 + 12);  // three wrapped lines of 12 pixels and more
  EXPECT_EQ(popup->size(), size);
  EXPECT_EQ(popup->sizeHint(), size);
  EXPECT_EQ(popup->pos(), QPoint(488, 600 - size.height() - 8));
  EXPECT_EQ(cover->highlightRect().topLeft(), QPoint(494, 594));
  EXPECT_EQ(cover->highlightRect().bottomRight(), QPoint(529, 629));
  EXPECT_EQ(popup->gotItButton()->geometry(), QRect(152, size.height() - 48, 72, 24));
  EXPECT_EQ(popup->gotItButton()->text(), "Got it");
  // The mask: the box without its bottom 8 pixels, and the arrow's tip.
  EXPECT_TRUE(popup->mask().contains(QPoint(100, size.height() - 9)));
  EXPECT_FALSE(popup->mask().contains(QPoint(100, size.height() - 4)));
  EXPECT_TRUE(popup->mask().contains(QPoint(24, size.height() - 2)));
  popup->gotItButton()->click();
  EXPECT_FALSE(cover->isVisible());
  // A second introduction replaces the callout.
  emit feature->featureActived(*feature);
  EXPECT_NE(cover->popup(), nullptr);
  EXPECT_EQ(cover->findChildren<IntroductionPopup*>().size(), 1);
}

// The flags file of the introductions shown, as on disk.
QString introductionsFile() { return util::PathResolver::getProjectRootLocation() + "/new_feature.ini"; }

class FeatureOnceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(introductionsFile());
    window_.resize(1280, 800);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_, llog_testing::WaitLimitMs(5000)));
  }
  void TearDown() override { QFile::remove(introductionsFile()); }

  // One run of the program: the cover and a feature for the control, made
  // as the main window and the toolbar make them; the number of callouts
  // raised while `shows` showings of the control happen.
  int run(const QString& title, int shows) {
    FeatureIntroductionWidget cover(&window_);
    cover.hide();
    Control control(&window_, QPoint(500, 600));
    cover.addFeature(std::make_shared<Feature>(&control, title, QStringLiteral("A short description.")));
    int raised = 0;
    for (int i = 0; i < shows; ++i) {
      IntroductionPopup* before = cover.popup();
      control.showWidget();
      if (cover.popup() != before && cover.isVisible()) ++raised;
      if (cover.popup() != nullptr) cover.popup()->gotItButton()->click();
    }
    return raised;
  }

  QWidget window_;
};

TEST_F(FeatureOnceTest, TheFirstShowingRaisesTheCalloutAndNoLaterOneDoes) {
  EXPECT_EQ(run("Clearix", 3), 1);
  // On disk at once, under the title.
  EXPECT_TRUE(testing::readFile(introductionsFile()).contains("Clearix=true")) << testing::readFile(introductionsFile()).constData();
  // The next start finds the flag: nothing shows.
  EXPECT_EQ(run("Clearix", 2), 0);
  // Another language's title is another key: shown once more.
  const QString translated = QString::fromUtf8("\xe6\xb8\x85\xe6\x99\xb0");
  EXPECT_EQ(run(translated, 2), 1);
  QSettings flags(introductionsFile(), QSettings::IniFormat);
  EXPECT_TRUE(flags.value("Clearix").toBool());
  EXPECT_TRUE(flags.value(translated).toBool());
}

TEST_F(FeatureOnceTest, AFlagWrittenByAnEarlierRunKeepsTheFeatureQuiet) {
  ASSERT_TRUE(testing::writeFile(introductionsFile(), "[General]\nClearix=true\n"));
  EXPECT_EQ(run("Clearix", 1), 0);
  EXPECT_EQ(run("Denoise", 1), 1);
}

}  // namespace
}  // namespace atelier

#include "main_window_dialogs_test.moc"
