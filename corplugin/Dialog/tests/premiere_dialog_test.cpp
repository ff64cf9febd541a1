// The settings window on real widgets: the set-up table, the slots, and the
// answer Confirm writes into plugin.share.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>
#include <set>

#include "dialog_share_file.h"
#include "dialog_test_env.h"
#include "importer_common/share_file_path.h"
#include "knifebase/Process.h"
#include "popup_item_delegate.h"
#include "premiere_dialog.h"
#include "llog_testing/wait_limit.h"

using importer_menu::DialogAttributes;
using importer_menu::DialogRequest;
using namespace importer_menu_test;

namespace {

// Support defaults to true, so only the case about missing support has to pass the fourth
// argument.
DialogAttributes Attributes(int cameraType, int sourceMediaType, bool video, bool support = true) {
  DialogAttributes a;
  a.camera_type = cameraType;
  a.source_media_type = sourceMediaType;
  a.is_video = video;
  a.support_stabilization = support;
  return a;
}

// The groups shown, as letters: A accessory, T stitching, S stabilisation,
// R render view, P projection types.
std::string Groups(const PremiereDialog& d) {
  // isHidden() reports an explicit hide and works on a dialog that was not shown yet; isVisible()
  // would be false for every group until then. The letters are added in a fixed order, so the
  // expected strings must keep it: "ATS", not "TAS".
  std::string g;
  if (!d.accessoryGroup()->isHidden()) g += 'A';
  if (!d.stitchingGroup()->isHidden()) g += 'T';
  if (!d.stabilizationGroup()->isHidden()) g += 'S';
  if (!d.renderViewGroup()->isHidden()) g += 'R';
  if (!d.projectionGroup()->isHidden()) g += 'P';
  return g;
}

// Every value of the request set away from its default.
DialogRequest FullRequest() {
  DialogRequest r;
  // Stabilisation is on in a default request too, so the cases that need it off clear it
  // themselves.
  r.enable_stabilization = true;
  r.enable_directional = true;
  r.enable_dynamic_stitching = true;
  r.enable_image_fusion = true;
  r.enable_drone_flag = true;
  // 3 is Diving under water, 2 below is Linear, and layout 2 is the second entry of the projection
  // box. Each differs from what the dialog answers when the matching group is absent (0, 1 and 1),
  // so the tests can tell a value taken over from one ignored.
  r.accessory = 3;
  r.dewarp_type = 2;
  r.projection_layout = 2;
  return r;
}

// One row gives two dialogs, a video and a photo. The strings are compared whole with what
// Groups() returns, so a group too many fails as well as one missing. The two strings differ in a
// single row, camera 6 with source 1, where a photo loses the stabilisation group.
struct SetupCase {
  int camera, source;
  const char* videoGroups;
  const char* photoGroups;
};

// By camera type and source media type; the groups of a video and of a photo.
constexpr SetupCase kSetupTable[] = {
    {3, 0, "AS", "AS"},   {3, 1, "AS", "AS"},   {3, 2, "AS", "AS"},   {3, 3, "AS", "AS"},
    {5, 0, "ATS", "ATS"}, {5, 1, "ATS", "ATS"}, {5, 2, "ATS", "ATS"}, {5, 3, "SR", "SR"},
    {6, 0, "TS", "TS"},   {6, 1, "SP", "P"},    {6, 2, "TS", "TS"},   {6, 3, "TS", "TS"},
    {7, 0, "S", "S"},     {7, 1, "S", "S"},     {7, 2, "S", "S"},     {7, 3, "S", "S"},
    {9, 0, "ATS", "ATS"}, {9, 1, "ATS", "ATS"}, {9, 2, "ATS", "ATS"}, {9, 3, "SR", "SR"},
    {10, 0, "ATS", "ATS"}, {10, 1, "S", "S"},   {10, 2, "S", "S"},    {10, 3, "S", "S"},
    {100, 0, "S", "S"},   {100, 1, "S", "S"},   {100, 2, "S", "S"},   {100, 3, "S", "S"},
};

// Accessory buttons hidden and disabled by camera type (None ... Protection).
struct AccessoryCase {
  // Character i of a mask stands for accessoryButton(i). For camera 3, "00001" hides Protection
  // and "00110" disables both diving buttons.
  int camera;
  const char* hidden;    // 0/1 per button
  const char* disabled;  // 0/1 per button
};
// Every camera type with an 'A' in kSetupTable needs a row here: the test looks the row up by
// camera and checks no mask when it finds none.
constexpr AccessoryCase kAccessoryTable[] = {
    {3, "00001", "00110"},
    {5, "00001", "00000"},
    {9, "01000", "00000"},
    {10, "01110", "00000"},
};

// A plain function pointer takes only lambdas without captures, which is enough as the button
// comes in as the argument.
std::string Mask(bool (*test)(QRadioButton*), const PremiereDialog& d) {
  std::string m;
  for (int i = 0; i < PremiereDialog::kAccessoryCount; ++i) m += test(d.accessoryButton(i)) ? '1' : '0';
  return m;
}

// The camera matters for videos only. Of the camera types in kSetupTable, 100 is the one outside
// the set, so its videos expect the gyroscopic text.
std::string ExpectedStabilizationText(int camera, bool video) {
  if (!video) return "Automatic Level Correction";
  const std::set<int> steadix = {3, 5, 6, 7, 9, 10};
  return steadix.count(camera) ? "Steadix Stabilization" : "Gyroscopic Stabilization";
}

class PremiereDialogFixture : public ScratchHome {};

}  // namespace

// Builds a dialog for each of the 28 rows, once as video and once as photo, all from the same full
// request. What the controls must hold is then derived from the expected group letters: a group
// that is present takes the request's values, an absent one must ignore them.
TEST(PremiereDialogSetup, TableRowByRow) {
  const DialogRequest request = FullRequest();
  for (const SetupCase& c : kSetupTable) {
    for (bool video : {true, false}) {
      const std::string where = "camera " + std::to_string(c.camera) + " source " + std::to_string(c.source) +
                                (video ? " video" : " photo");
      PremiereDialog d(request, Attributes(c.camera, c.source, video));
      const std::string groups = video ? c.videoGroups : c.photoGroups;
      EXPECT_EQ(Groups(d), groups) << where;
      const bool stab = groups.find('S') != std::string::npos;
      if (stab) {
        EXPECT_TRUE(d.stabilizationBox()->isEnabled()) << where;
        EXPECT_TRUE(d.stabilizationBox()->isChecked()) << where;
        EXPECT_EQ(d.stabilizationBox()->text().toStdString(), ExpectedStabilizationText(c.camera, video)) << where;
        EXPECT_EQ(d.lockDirectionBox()->isEnabled(), video) << where;
        // Hidden and disabled are separate here: a camera 5 video with source 3 has the box
        // enabled but hidden. For a photo it is both disabled and hidden, yet keeps the request's
        // check mark.
        EXPECT_EQ(d.lockDirectionBox()->isHidden(), !video || c.source == 2 || c.source == 3) << where;
        EXPECT_TRUE(d.lockDirectionBox()->isChecked()) << where;
      } else {
        // Reached by one case, the photo of camera 6 with source 1. The request asks for
        // stabilisation, but the box stays unchecked and keeps its initial text.
        EXPECT_FALSE(d.stabilizationBox()->isChecked()) << where;
        EXPECT_EQ(d.stabilizationBox()->text(), "Steadix") << where;
      }
      if (groups.find('A') != std::string::npos) {
        // The requested button is checked even where it cannot be clicked: button 3 is disabled
        // for camera 3 and hidden for camera 10.
        EXPECT_TRUE(d.accessoryButton(3)->isChecked()) << where;
        for (const AccessoryCase& a : kAccessoryTable) {
          if (a.camera != c.camera) continue;
          EXPECT_EQ(Mask([](QRadioButton* b) { return b->isHidden(); }, d), a.hidden) << where;
          EXPECT_EQ(Mask([](QRadioButton* b) { return !b->isEnabled(); }, d), a.disabled) << where;
        }
      } else {
        // The request's accessory 3 is ignored without the group; no button from 1 to 4 is
        // checked, which gives 0.
        EXPECT_EQ(d.accessoryValue(), 0) << where;
      }
      if (groups.find('T') != std::string::npos) {
        EXPECT_TRUE(d.dynamicStitchingBox()->isChecked()) << where;
        EXPECT_TRUE(d.imageFusionBox()->isEnabled() && d.imageFusionBox()->isChecked()) << where;
        EXPECT_TRUE(d.droneMountBox()->isEnabled() && d.droneMountBox()->isChecked()) << where;
        // Drone Mount is shown for camera 9 alone, though the line above expects it enabled and
        // checked for the other cameras with stitching as well.
        EXPECT_EQ(d.droneMountBox()->isHidden(), c.camera != 9) << where;
      } else {
        EXPECT_FALSE(d.dynamicStitchingBox()->isChecked()) << where;
        EXPECT_FALSE(d.imageFusionBox()->isEnabled()) << where;
        EXPECT_FALSE(d.droneMountBox()->isEnabled()) << where;
      }
      if (groups.find('R') != std::string::npos) {
        EXPECT_TRUE(d.renderViewButton(PremiereDialog::kLinear)->isChecked()) << where;
        EXPECT_EQ(d.dewarpTypeValue(), 2) << where;
      } else {
        // The requested type 2 is not taken over; 1 is the answer when neither Ultra Wide, Linear
        // nor Narrow is checked.
        EXPECT_EQ(d.dewarpTypeValue(), 1) << where;
      }
      if (groups.find('P') != std::string::npos) {
        EXPECT_EQ(d.projectionCombo()->currentData().toInt(), 2) << where;
        // The label follows the projection group, so it changes even for the photo, where the box
        // itself is disabled.
        EXPECT_EQ(d.lockDirectionBox()->text(), "Vertical Lock Direction") << where;
      } else {
        EXPECT_EQ(d.projectionCombo()->currentData().toInt(), 1) << where;
        EXPECT_EQ(d.lockDirectionBox()->text(), "Lock Direction") << where;
      }
    }
  }
}

TEST(PremiereDialogSetup, WindowControlsAndStyles) {
  // Default records match no known camera, so this covers what does not depend on the clip: texts,
  // styles, sizes and flags.
  PremiereDialog d(DialogRequest{}, DialogAttributes{});
  // The number is the three hints of kWindowFlags together: title 0x00001000, stays on top
  // 0x00040000 and close button 0x08000000.
  EXPECT_EQ(int(PremiereDialog::kWindowFlags), int(Qt::Dialog) | 0x08041000);
  // Qt adds the system-menu hint by itself to a window with a close button.
  EXPECT_EQ(int(d.windowFlags() & ~Qt::WindowSystemMenuHint), int(Qt::Dialog) | 0x08041000);
  EXPECT_EQ(d.windowTitle(), "Media Settings");
  EXPECT_EQ(d.minimumWidth(), 250);
  EXPECT_EQ(d.maximumWidth(), 350);
  EXPECT_EQ(d.styleSheet(), "background: rgb(35, 35, 35); color: rgb(241,241,241);");
  // Style sheets are compared as exact text, so this run of white space between the declarations
  // counts, and so does the leading blank that only the Cancel button's sheet has.
  const char* sep = " \t\t\t\t\t\t\t\t";
  EXPECT_EQ(d.confirmButton()->styleSheet().toStdString(),
            std::string("background-color: #FFD200;") + sep + "color: rgba(0, 0, 0, 70% );" + sep +
                "border-radius: 2px;" + sep + "border: 1px solid #1A1A1A;");
  EXPECT_EQ(d.cancelButton()->styleSheet().toStdString(),
            std::string(" background-color: #2E2E2E;") + sep + "color: rgba(255, 255, 255, 75% );" + sep +
                "border-radius: 2px;" + sep + "border: 1px solid #1A1A1A;");
  EXPECT_GE(d.confirmButton()->minimumHeight(), 35);
  EXPECT_GE(d.cancelButton()->minimumHeight(), 35);
  const char* accessoryTexts[] = {"None", "Waterproof Case", "Diving Case(in air)", "Diving Case(under water)",
                                  "Protection Case"};
  for (int i = 0; i < PremiereDialog::kAccessoryCount; ++i) {
    EXPECT_EQ(d.accessoryButton(i)->text(), accessoryTexts[i]);
    // The sheet of button 3 ends in a blank, unlike the other four.
    EXPECT_EQ(d.accessoryButton(i)->styleSheet(), i == 3 ? "QRadioButton::disabled { color: gray; } "
                                                          : "QRadioButton::disabled { color: gray; }");
    // Not even None is checked while the accessory group is absent; accessoryValue() is 0 in both
    // situations.
    EXPECT_FALSE(d.accessoryButton(i)->isChecked());
  }
  const char* viewTexts[] = {"Ultra Wide", "Wide", "Linear", "Narrow"};
  for (int i = 0; i < PremiereDialog::kRenderViewCount; ++i) EXPECT_EQ(d.renderViewButton(i)->text(), viewTexts[i]);
  for (QCheckBox* box : {d.dynamicStitchingBox(), d.imageFusionBox(), d.droneMountBox(), d.stabilizationBox(),
                         d.lockDirectionBox()})
    EXPECT_EQ(box->styleSheet(), "QCheckBox::disabled{ color: gray; }");
  EXPECT_EQ(d.droneMountBox()->text(), "Drone Mount");
  EXPECT_EQ(d.accessoryGroup()->title(), "Accessory");
  EXPECT_EQ(d.stitchingGroup()->title(), "Stitching Settings");
  EXPECT_EQ(d.stabilizationGroup()->title(), "stabilization");
  EXPECT_EQ(d.renderViewGroup()->title(), "Render View");
  EXPECT_EQ(d.projectionGroup()->title(), "Projection Types");
  ASSERT_EQ(d.projectionCombo()->count(), 2);
  EXPECT_EQ(d.projectionCombo()->itemText(0), "VR180 3D(LR)");
  EXPECT_EQ(d.projectionCombo()->itemData(1).toInt(), 2);
  EXPECT_EQ(d.projectionCombo()->focusPolicy(), Qt::NoFocus);
  // qobject_cast gives null for a delegate of another class, and the ASSERT then ends the test
  // before the pointer is used.
  auto* delegate = qobject_cast<importer_menu::PopupItemDelegate*>(d.projectionCombo()->itemDelegate());
  ASSERT_NE(delegate, nullptr);
  EXPECT_EQ(delegate->sizeHint(QStyleOptionViewItem(), d.projectionCombo()->model()->index(0, 0)).height(), 25);
}

TEST(PremiereDialogSetup, StabilisationSupportAndTheSlots) {
  // Without support the box stays disabled and unchecked, Lock Direction too.
  {
    // The request asks for stabilisation and direction lock, so the missing support alone must
    // keep the boxes off.
    PremiereDialog d(FullRequest(), Attributes(5, 0, true, false));
    EXPECT_FALSE(d.stabilizationBox()->isEnabled());
    EXPECT_FALSE(d.stabilizationBox()->isChecked());
    EXPECT_FALSE(d.lockDirectionBox()->isEnabled());
  }
  // The stabilisation slot with source media type 1 checks Lock Direction.
  DialogRequest request = FullRequest();
  // Both flags start off, so each check mark seen below comes from a slot and not from the set-up.
  request.enable_stabilization = false;
  request.enable_directional = false;
  PremiereDialog stereo(request, Attributes(6, 1, true));
  EXPECT_FALSE(stereo.lockDirectionBox()->isEnabled());
  // setChecked() emits toggled() only when the state changes, which is why the box has to start
  // unchecked for the slot to run.
  stereo.stabilizationBox()->setChecked(true);
  EXPECT_TRUE(stereo.lockDirectionBox()->isEnabled());
  EXPECT_TRUE(stereo.lockDirectionBox()->isChecked());
  stereo.stabilizationBox()->setChecked(false);
  EXPECT_FALSE(stereo.lockDirectionBox()->isEnabled());
  EXPECT_FALSE(stereo.lockDirectionBox()->isChecked());
  // Other source media types enable it and leave its check mark.
  PremiereDialog plain(request, Attributes(5, 0, true));
  plain.stabilizationBox()->setChecked(true);
  EXPECT_TRUE(plain.lockDirectionBox()->isEnabled());
  EXPECT_FALSE(plain.lockDirectionBox()->isChecked());
  // Dynamic Stitching unchecked clears its two boxes; checked again enables them unchecked.
  PremiereDialog d(FullRequest(), Attributes(9, 0, true));
  // Without this check mark to begin with, the expectations after unchecking would hold even if
  // the slot did nothing.
  ASSERT_TRUE(d.imageFusionBox()->isChecked());
  d.dynamicStitchingBox()->setChecked(false);
  EXPECT_FALSE(d.imageFusionBox()->isEnabled());
  EXPECT_FALSE(d.imageFusionBox()->isChecked());
  EXPECT_FALSE(d.droneMountBox()->isEnabled());
  EXPECT_FALSE(d.droneMountBox()->isChecked());
  // The earlier marks are not remembered: Image Fusion goes from checked to unchecked and stays so
  // when its box is enabled again.
  d.dynamicStitchingBox()->setChecked(true);
  EXPECT_TRUE(d.imageFusionBox()->isEnabled());
  EXPECT_FALSE(d.imageFusionBox()->isChecked());
  EXPECT_TRUE(d.droneMountBox()->isEnabled());
  EXPECT_FALSE(d.droneMountBox()->isChecked());
}

TEST(PremiereDialogSetup, RadioGroupValues) {
  // Camera 5 with source 3 shows the render view but no accessory group. The accessory buttons are
  // tested all the same, since their value depends on the check marks and not on the group being
  // shown.
  PremiereDialog d(DialogRequest{}, Attributes(5, 3, true));
  const std::pair<int, int> dewarp[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
  for (auto [button, value] : dewarp) {
    // Relies on the buttons excluding each other. The getters take the first match in a fixed
    // order, so if Ultra Wide stayed checked from the first round, every later round would still
    // answer 0.
    d.renderViewButton(button)->setChecked(true);
    EXPECT_EQ(d.dewarpTypeValue(), value);
  }
  for (int code = 0; code < PremiereDialog::kAccessoryCount; ++code) {
    d.accessoryButton(code)->setChecked(true);
    EXPECT_EQ(d.accessoryValue(), code);
  }
}

namespace {

// What Python's json module writes for the same values, and a line end.
std::string PythonDump(const std::map<std::string, int>& values) {
  // Keys go in without escaping, which suits the plain names used here. The layout of this text
  // does not matter, as Python parses it and prints it anew with four blanks of indent and sorted
  // keys.
  std::string object = "{\"Response\": {";
  bool first = true;
  for (const auto& [key, value] : values) {
    object += (first ? "\"" : ", \"") + key + "\": " + std::to_string(value);
    first = false;
  }
  object += "}}";
  // The doubled backslash lets Python see its own line-end escape; sys.stdout.write adds nothing,
  // so the output ends in exactly one line end.
  const knife::ProcessResult r = knife::RunProcess(
      {"/usr/bin/python3", "-c",
       "import json, sys; sys.stdout.write(json.dumps(json.loads(sys.argv[1]), indent=4, sort_keys=True) + '\\n')",
       object});
  EXPECT_TRUE(r.Succeeded());
  return r.output;
}

// With -c jq prints each result on one line and ends it, so the expected strings all end in a line
// end.
std::string Jq(const std::string& filter, const fs::path& file) {
  const knife::ProcessResult r = knife::RunProcess({"jq", "-c", filter, file.string()});
  EXPECT_TRUE(r.Succeeded());
  return r.output;
}

// Shows the dialog, clicks the button and waits until the window closed.
void ClickAndWaitForClose(PremiereDialog& d, QPushButton* button) {
  d.show();
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, llog_testing::WaitLimitMs(5000)));
  QTest::mouseClick(button, Qt::LeftButton);
  // Runs the event loop while it waits, so a close that happens after the click returns is seen
  // too.
  QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), llog_testing::WaitLimitMs(5000));
}

}  // namespace

TEST_F(PremiereDialogFixture, ConfirmWritesTheResponseAsPythonWould) {
  fs::create_directories(SharePath().parent_path());
  // The old content has members other than "Response", so the test can tell whether Confirm
  // replaces the whole file or merges into it.
  WriteFile(SharePath(), "{\"Attributes\": {\"is_video\": 1}, \"Request\": {}}\n");
  PremiereDialog d(FullRequest(), Attributes(9, 0, true));
  // Taken before the click, so the file is compared with the choice as it stood when Confirm was
  // pressed.
  const std::map<std::string, int> values = d.responseValues();
  ClickAndWaitForClose(d, d.confirmButton());
  const std::string written = ReadFile(SharePath());
  EXPECT_EQ(written, PythonDump(values));
  EXPECT_EQ(Jq(".Response | keys", SharePath()),
            "[\"accessory\",\"dewarp_type\",\"enable_directional\",\"enable_drone_flag\","
            "\"enable_dynamic_stitching\",\"enable_image_fusion\",\"enable_stabilization\",\"projection_layout\"]\n");
  // The request's dewarp type was 2, but camera 9 with source 0 has no render view, so 1 is
  // written. The false at the end shows that the old "Attributes" member is gone.
  EXPECT_EQ(Jq("[.Response.accessory, .Response.enable_drone_flag, .Response.dewarp_type, has(\"Attributes\")]",
               SharePath()),
            "[3,1,1,false]\n");
  // No file is left beside it.
  int entries = 0;
  // A working file left behind by the write would raise the count to 2.
  for (const auto& e : fs::directory_iterator(SharePath().parent_path())) entries += e.is_regular_file();
  EXPECT_EQ(entries, 1);
}

TEST_F(PremiereDialogFixture, ThePartsCases) {
  struct Case {
    DialogAttributes attributes;
    DialogRequest request;
    std::string groups;
    std::string response;  // jq's compact form of the whole answer
  };
  DialogRequest noStab;
  // Camera 100 shows the stabilisation group, where the default request would check the box. The
  // photo case needs no such change: its group is absent, so the default "on" still ends as 0.
  noStab.enable_stabilization = false;
  const Case cases[] = {
      // Camera 6, type 1, photo: only "Projection Types"; enable_stabilization 0.
      {Attributes(6, 1, false), DialogRequest{}, "P",
       "{\"accessory\":0,\"dewarp_type\":1,\"enable_directional\":0,\"enable_drone_flag\":0,"
       "\"enable_dynamic_stitching\":0,\"enable_image_fusion\":0,\"enable_stabilization\":0,"
       "\"projection_layout\":1}\n"},
      // Camera 100: accessory 0, dewarp type 1, projection layout 1.
      {Attributes(100, 0, true), noStab, "S",
       "{\"accessory\":0,\"dewarp_type\":1,\"enable_directional\":0,\"enable_drone_flag\":0,"
       "\"enable_dynamic_stitching\":0,\"enable_image_fusion\":0,\"enable_stabilization\":0,"
       "\"projection_layout\":1}\n"},
  };
  for (const Case& c : cases) {
    PremiereDialog d(c.request, c.attributes);
    EXPECT_EQ(Groups(d), c.groups);
    // The first round starts without the "corvana" folder, so Confirm has to make it; the second
    // replaces the answer of the first.
    ClickAndWaitForClose(d, d.confirmButton());
    EXPECT_EQ(Jq(".Response", SharePath()), c.response);
  }
  // A camera-3 photo.
  PremiereDialog photo(DialogRequest{}, Attributes(3, 0, false));
  EXPECT_TRUE(photo.lockDirectionBox()->isHidden());
  EXPECT_EQ(photo.stabilizationBox()->text(), "Automatic Level Correction");
  EXPECT_FALSE(photo.accessoryButton(PremiereDialog::kDivingInAir)->isEnabled());
  EXPECT_FALSE(photo.accessoryButton(PremiereDialog::kDivingUnderWater)->isEnabled());
  EXPECT_TRUE(photo.accessoryButton(PremiereDialog::kProtection)->isHidden());
  // The accessory group is present here, so the default code 0 checks None.
  EXPECT_TRUE(photo.accessoryButton(PremiereDialog::kNone)->isChecked());
}

TEST_F(PremiereDialogFixture, CancelAndTheCloseButtonWriteNothing) {
  fs::create_directories(SharePath().parent_path());
  // The odd blanks before the line end are deliberate data: a rewrite would change the bytes even
  // if it kept the same values.
  const std::string before = "{\"Response\": {\"accessory\": 4}}  \n";
  WriteFile(SharePath(), before);
  {
    // The block destroys the dialog before the file is compared, so a write on destruction would
    // be noticed as well.
    PremiereDialog d(FullRequest(), Attributes(5, 0, true));
    ClickAndWaitForClose(d, d.cancelButton());
  }
  EXPECT_EQ(ReadFile(SharePath()), before);
  {
    PremiereDialog d(FullRequest(), Attributes(5, 0, true));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, llog_testing::WaitLimitMs(5000)));
    d.close();  // what the title bar's close button does
    QTRY_VERIFY_WITH_TIMEOUT(!d.isVisible(), llog_testing::WaitLimitMs(5000));
  }
  EXPECT_EQ(ReadFile(SharePath()), before);
}

TEST_F(PremiereDialogFixture, AShareFileThatCannotBeWrittenStillClosesTheWindow) {
  // HOME below a regular file: the folder cannot be made, nothing is written.
  WriteFile(dir_ / "file", "x");
  // SetUp has saved the real HOME already, so TearDown restores it after this second change too.
  setenv("HOME", (dir_ / "file" / "home").c_str(), 1);
  PremiereDialog d(FullRequest(), Attributes(5, 0, true));
  ClickAndWaitForClose(d, d.confirmButton());
  EXPECT_FALSE(fs::exists(dir_ / "file" / "home"));
  // An empty path is refused with false.
  EXPECT_FALSE(importer_menu::WriteShareResponse("", {{"accessory", 1}}));
}

TEST_F(PremiereDialogFixture, AFailedWriteLeavesTheOldFileWhole) {
  fs::create_directories(SharePath().parent_path());
  WriteFile(SharePath(), "old answer\n");
  // The file beside it cannot be made (a folder holds its name).
  fs::create_directories(SharePath().string() + ".writing." + std::to_string(::getpid()));
  EXPECT_FALSE(importer_menu::WriteShareResponse(SharePath().string(), {{"accessory", 1}}));
  EXPECT_EQ(ReadFile(SharePath()), "old answer\n");
  fs::remove_all(SharePath().string() + ".writing." + std::to_string(::getpid()));
  // The same call succeeds once the folder is gone, which shows that the blocked name was what
  // made the first one fail.
  EXPECT_TRUE(importer_menu::WriteShareResponse(SharePath().string(), {{"accessory", 1}}));
  EXPECT_EQ(ReadFile(SharePath()), "{\n    \"Response\": {\n        \"accessory\": 1\n    }\n}\n");
}

TEST_F(PremiereDialogFixture, ShareFilePathsAgree) {
  // Nothing in this test makes the "corvana" folder, so the last check holds only if asking for
  // the path creates it.
  const std::string path = importer_menu::DialogShareFilePath();
  EXPECT_EQ(path, importer_common::SharedFilePath());
  EXPECT_EQ(path, SharePath().string());
  EXPECT_TRUE(fs::is_directory(SharePath().parent_path()));
}
