// The request reader's cases as a table, and the program's start-up.
#include <QApplication>
#include <QCheckBox>
#include <QLocale>
#include <QTimer>
#include <QWidget>

#include "dialog_test_env.h"
#include "importer_menu_app.h"
#include "knifebase/Process.h"
#include "premiere_dialog.h"
#include "request_reader.h"
#include "llog_testing/wait_limit.h"

using importer_menu::DialogAttributes;
using importer_menu::DialogRequest;
using namespace importer_menu_test;

namespace {

constexpr const char* kFullAttributes =
    "\"Attributes\": {\"is_video\": 1, \"camera_type\": 6, \"support_stabilization\": 0, \"source_media_type\": 1}";
constexpr const char* kFullRequest =
    "\"Request\": {\"enable_stabilization\": 0, \"enable_directional\": 1, \"enable_dynamic_stitching\": 1, "
    "\"enable_image_fusion\": 1, \"enable_drone_flag\": 1, \"projection_layout\": 2, \"accessory\": 3, "
    "\"dewarp_type\": 2}";

// The records as one line, for comparing.
std::string Text(const DialogRequest& r, const DialogAttributes& a) {
  std::ostringstream s;
  s << a.is_video << a.camera_type << "," << a.support_stabilization << a.source_media_type << " "
    << r.enable_stabilization << r.enable_directional << r.enable_dynamic_stitching << r.enable_image_fusion
    << r.enable_drone_flag << "," << r.projection_layout << "," << r.accessory << "," << r.dewarp_type;
  return s.str();
}

const std::string kDefaults = Text(DialogRequest{}, DialogAttributes{});  // "0100,10 10000,64,0,0"

class RequestReader : public ScratchHome {};

}  // namespace

TEST_F(RequestReader, Cases) {
  struct Case {
    const char* name;
    std::string json;  // empty with missing: no file at all
    bool missing;
    std::string records;
    std::string output;  // how standard output begins
  };
  const std::string full = std::string("{") + kFullAttributes + ", " + kFullRequest + "}";
  const Case cases[] = {
      {"full", full, false, "16,01 01111,2,3,2", "data path: "},
      {"no support_stabilization",
       "{\"Attributes\": {\"is_video\": 1, \"camera_type\": 7, \"source_media_type\": 2}, " +
           std::string(kFullRequest) + "}",
       false, "17,10 10000,64,0,0", "parse exception: "},
      {"is_video true", "{\"Attributes\": {\"is_video\": true, \"camera_type\": 7}}", false, kDefaults,
       "parse exception: "},
      {"a fraction", "{\"Attributes\": {\"is_video\": 0.5, \"camera_type\": 2.9, \"support_stabilization\": 1, "
                     "\"source_media_type\": -1.7}, " + std::string(kFullRequest) + "}",
       false, "02,1-1 01111,2,3,2", "data path: "},
      {"a string", "{\"Attributes\": {\"is_video\": 1, \"camera_type\": \"5\"}}", false, "1100,10 10000,64,0,0",
       "parse exception: "},
      {"null", "{\"Attributes\": {\"is_video\": null}}", false, kDefaults, "parse exception: "},
      {"no Request", std::string("{") + kFullAttributes + "}", false, "16,01 10000,64,0,0", "parse exception: "},
      {"broken JSON", "{\"Attributes\": {\"is_video\": 1,", false, kDefaults, "parse exception: "},
      {"missing file", "", true, kDefaults, "parse exception: "},
      {"huge numbers", "{\"Attributes\": {\"is_video\": 1e300, \"camera_type\": -1e300, \"support_stabilization\": "
                       "4294967296, \"source_media_type\": 4294967301}, " + std::string(kFullRequest) + "}",
       false, "1-2147483648,05 01111,2,3,2", "data path: "},
  };
  for (const Case& c : cases) {
    const fs::path file = dir_ / (std::string(c.name) + ".json");
    if (!c.missing) WriteFile(file, c.json);
    DialogRequest request;
    DialogAttributes attributes;
    ::testing::internal::CaptureStdout();
    const bool answered = importer_menu::ReadDialogRequest(file.string(), request, attributes);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(answered) << c.name;
    EXPECT_EQ(Text(request, attributes), c.records) << c.name;
    EXPECT_EQ(out.rfind(c.output, 0), 0u) << c.name << ": " << out;
    if (c.output == std::string("data path: ")) {
      EXPECT_EQ(out, "data path: " + file.string() + ", camera_type: " + std::to_string(attributes.camera_type) +
                         ", source media type: " + std::to_string(attributes.source_media_type) + "\n")
          << c.name;
    } else {
      EXPECT_NE(out.back(), '\n') << c.name;  // no line end after the error's text
    }
  }
  // The empty path: false, nothing read, nothing printed.
  DialogRequest request;
  DialogAttributes attributes;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(importer_menu::ReadDialogRequest("", request, attributes));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Text(request, attributes), kDefaults);
}

namespace {

// Runs the program's start-up with these arguments; while its window is up,
// records the title and the set-up, then closes it. "-" as title: no window.
struct Started {
  int exitCode = -1;
  std::string title = "-";
  std::string camera;
};

Started Start(std::vector<std::string> args) {
  args.insert(args.begin(), "ImporterMenu");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Started s;
  bool seen = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<PremiereDialog*>(w);
      if (!d || !d->isVisible() || seen) continue;
      seen = true;
      s.title = d->windowTitle().toStdString();
      s.camera = d->stabilizationBox()->text().toStdString();
      d->close();
    }
  });
  poll.start();
  // A window that never appears must not hang the test.
  QTimer::singleShot(llog_testing::WaitLimitMs(20000), [&] {
    if (!seen) QApplication::quit();
  });
  s.exitCode = importer_menu::RunImporterMenu(int(args.size()), argv.data());
  return s;
}

// A .qm translating the window title, made with lrelease.
void MakeTranslation(const fs::path& qm, const std::string& title) {
  const fs::path ts = qm.parent_path() / (qm.stem().string() + ".ts");
  WriteFile(ts,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n<context>\n"
            "<name>PremiereDialog</name>\n<message>\n<source>Media Settings</source>\n<translation>" +
                title + "</translation>\n</message>\n</context>\n</TS>\n");
  const knife::ProcessResult r = knife::RunProcess({"lrelease", "-silent", ts.string(), "-qm", qm.string()});
  ASSERT_TRUE(r.Succeeded());
  ASSERT_TRUE(fs::exists(qm));
}

class StartUp : public ScratchHome {};

}  // namespace

TEST_F(StartUp, TranslatedTitleFromTheInstallFolder) {
  const fs::path install = dir_ / "install";
  fs::create_directories(install / "translations");
  MakeTranslation(install / "translations" / "zh_plugin.qm", "ZH title");
  MakeTranslation(install / "translations" / "en_plugin.qm", "EN title");
  const fs::path request = dir_ / "request.json";
  WriteFile(request, std::string("{") + kFullAttributes + ", " + kFullRequest + "}");
  setenv("CORVANA_INSTALL_LOCATION", (install / "ImporterMenu").c_str(), 1);
  const QLocale saved;
  struct Case {
    QLocale locale;
    std::string title;
  };
  const Case cases[] = {
      {QLocale(QLocale::Chinese, QLocale::China), "ZH title"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "EN title"},
  };
  for (const Case& c : cases) {
    QLocale::setDefault(c.locale);
    const Started s = Start({request.string()});
    EXPECT_EQ(s.exitCode, 0);
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.camera, "Steadix Stabilization");  // the request was read: camera 6, a video
  }
  // Chinese without zh_plugin.qm: the source text.
  fs::remove(install / "translations" / "zh_plugin.qm");
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  EXPECT_EQ(Start({request.string()}).title, "Media Settings");
  QLocale::setDefault(saved);
  // No install folder: the source text; the translator of the last run is gone.
  unsetenv("CORVANA_INSTALL_LOCATION");
  EXPECT_EQ(Start({request.string()}).title, "Media Settings");
}

TEST_F(StartUp, BrokenRequestsOpenTheDefaultsAndMissingOnesNothing) {
  {
    const fs::path request = dir_ / "broken.json";
    WriteFile(request, "{broken");
    ::testing::internal::CaptureStdout();
    const Started s = Start({request.string()});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(s.exitCode, 0);
    EXPECT_EQ(s.title, "Media Settings");
    EXPECT_EQ(s.camera, "Automatic Level Correction");  // the default attributes: a photo of no known camera
    EXPECT_EQ(out.rfind("parse exception: ", 0), 0u) << out;
  }
  // No request named: 0 and nothing; a request that cannot be read: 1; an
  // option or a second file: 2. None opens a window.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  const Case cases[] = {{{}, 0},
                        {{""}, 0},
                        {{(dir_ / "missing.json").string()}, 1},
                        {{dir_.string()}, 1},
                        {{"--no-such-option"}, 2},
                        {{"a.json", "b.json"}, 2}};
  for (const Case& c : cases) {
    ::testing::internal::CaptureStdout();
    const Started s = Start(c.args);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(s.exitCode, c.exitCode) << (c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(s.title, "-");
  }
}

TEST_F(StartUp, TheProgramItself) {
  // No argument: exit 0 at once, nothing written.
  const knife::ProcessResult none = knife::RunProcess({IMPORTER_MENU_PROGRAM});
  EXPECT_TRUE(none.Succeeded());
  EXPECT_EQ(none.output, "");
  EXPECT_EQ(fs::path(IMPORTER_MENU_PROGRAM).parent_path(), fs::path(COR_PLUGIN_DIR));
}

// Without a display (a session with no X and no Wayland, as a service
// starts it) the program ends as its help says when it has no window to
// show: 0 for no request and for an empty one, 0 for --help; a request that
// cannot be read still 1. It never aborts for want of a display.
TEST_F(StartUp, WithoutADisplayEndsAsItsHelpSays) {
  const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  std::vector<std::pair<std::string, bool>> saved;
  for (const char* name : names) {
    const char* v = std::getenv(name);
    saved.emplace_back(v ? v : "", v != nullptr);
    unsetenv(name);
  }
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  };
  const Case cases[] = {{{}, 0}, {{""}, 0}, {{"--help"}, 0}, {{(dir_ / "missing.json").string()}, 1}};
  for (const Case& c : cases) {
    std::vector<std::string> argv = {IMPORTER_MENU_PROGRAM};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const knife::ProcessResult r = knife::RunProcess(argv);
    const std::string label = c.args.empty() ? "(none)" : "\"" + c.args[0] + "\"";
    EXPECT_TRUE(r.started) << label;
    EXPECT_EQ(r.signal, 0) << label << ": ended by a signal";
    EXPECT_EQ(r.exitCode, c.exitCode) << label;
  }
  for (std::size_t i = 0; i < saved.size(); ++i)
    if (saved[i].second) setenv(names[i], saved[i].first.c_str(), 1);
}
