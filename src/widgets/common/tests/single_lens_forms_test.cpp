// The single-lens export forms: their widgets by object name, "Source
// Resolution" as the one selected choice, the stabilisation rows at
// construction, the exclusive style buttons and the row switches.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include "widgets/ai_effect_frame.h"
#include "widgets/resolution_editor.h"
#include "widgets/single_lens_export_settings.h"
#include "widgets/small_controls.h"

namespace atelier {
namespace {

// Checks that the form has, at any depth, a child of type T or a class derived from it with this
// object name. A miss is not fatal, so the other names are still checked.
template <typename T>
void expectChild(const QWidget& form, const char* name) {
  EXPECT_NE(form.findChild<T*>(QString::fromLatin1(name)), nullptr) << name;
}

// Shared by the photo and video forms. A failed ASSERT returns from this helper only, so the
// calling test goes on after it.
void expectSourceResolutionOnly(const QWidget& form) {
  auto* box = form.findChild<QComboBox*>("combo_box_source_resolution");
  ASSERT_TRUE(box);
  ASSERT_EQ(box->count(), 1);
  EXPECT_EQ(box->itemText(0), "Source Resolution");
  // An invalid variant means that the entry carries no user data, just its text.
  EXPECT_FALSE(box->itemData(0).isValid());
  EXPECT_TRUE(box->itemIcon(0).isNull());
  EXPECT_EQ(box->currentIndex(), 0);
  EXPECT_EQ(box->minimumSize(), QSize(160, 25));
}

TEST(SingleLensForms, PhotoFormWidgetsAndRowSwitches) {
  SingleLensPhotoExportSettings form;
  EXPECT_EQ(form.objectName(), "SingleLensPhotoExportSettings");
  EXPECT_EQ(form.size(), QSize(502, 395));
  EXPECT_EQ(form.windowTitle(), "Frame");
  for (const char* name : {"label_aspect_ratio", "label_resolution", "label_process", "label_destination"}) {
    // Names the label in failure messages, as the checks below are the same for the four of them.
    SCOPED_TRACE(name);
    auto* label = form.findChild<QLabel*>(name);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->minimumWidth(), 120);
    EXPECT_EQ(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
  }
  expectChild<QFrame>(form, "frame_aspect_ratio");
  expectChild<ComboBox>(form, "singleLensPhotoAspectRatio");
  expectChild<resolution_editor::ResolutionEditor>(form, "single_photo_resolution");
  expectChild<QCheckBox>(form, "exportAllExposurePhotos");
  expectChild<QCheckBox>(form, "singleLensPhotoStab");
  expectChild<QLineEdit>(form, "singleLensPhotoDest");
  expectChild<QPushButton>(form, "singleLensPhotoChangeDir");
  EXPECT_EQ(form.aspectRatioCombo()->objectName(), "singleLensPhotoAspectRatio");
  EXPECT_EQ(form.aspectRatioCombo()->maximumWidth(), 120);
  EXPECT_EQ(form.resolutionEditor()->objectName(), "single_photo_resolution");
  EXPECT_EQ(form.resolutionEditor()->frameShape(), QFrame::StyledPanel);
  EXPECT_EQ(form.resolutionEditor()->frameShadow(), QFrame::Raised);
  EXPECT_EQ(form.browseButton()->text(), "Browse...");
  EXPECT_EQ(form.browseButton()->minimumSize(), QSize(70, 25));
  EXPECT_EQ(form.destinationEdit()->minimumHeight(), 25);
  EXPECT_EQ(form.allExposuresCheck()->text(), "Export All Exposure Photos");
  EXPECT_EQ(form.stabilizationCheck()->text(), "Horizontal Level Correction");
  expectSourceResolutionOnly(form);
  // The process box starts disabled.
  EXPECT_FALSE(form.stabilizationCheck()->isEnabled());

  // isVisible() is false for every child of a hidden window, so the form must be shown before the
  // row switches can be told apart.
  form.show();
  auto* source = form.findChild<QComboBox*>("combo_box_source_resolution");
  // The switches run one after another on the same form, so each starts from the state the last
  // one left: the source box shown here is what the next call must hide.
  form.useSourceResolution();
  EXPECT_FALSE(form.resolutionEditor()->isVisible());
  EXPECT_TRUE(source->isVisible());
  form.hideSourceResolution();
  EXPECT_FALSE(source->isVisible());
  form.hideResolutionRow();
  // Only the label is checked, since the editor and the source box were already hidden by the
  // calls above.
  EXPECT_FALSE(form.findChild<QLabel*>("label_resolution")->isVisible());
  form.hideProcessRow();
  EXPECT_FALSE(form.stabilizationCheck()->isVisible());
  EXPECT_FALSE(form.findChild<QLabel*>("label_process")->isVisible());
  form.hideAspectRatioRow();
  EXPECT_FALSE(form.aspectRatioLabel()->isVisible());
  EXPECT_FALSE(form.findChild<QFrame*>("frame_aspect_ratio")->isVisible());
}

TEST(SingleLensForms, VideoFormWidgetsStyleButtonsAndRowSwitches) {
  SingleLensVideoExportSettings form;
  EXPECT_EQ(form.objectName(), "SingleLensVideoExportSettings");
  EXPECT_EQ(form.size(), QSize(478, 382));
  // Pairs each accessor with the object name it must return. QObject is the common base needed
  // here because expandLayout() gives a layout and the others give widgets.
  const struct {
    const char* name;
    QObject* widget;
  } accessors[] = {
      {"singleLensVideoAspectRatio", form.aspectRatioCombo()},
      {"label_aspect_ratio", form.aspectRatioLabel()},
      {"single_video_resolution", form.resolutionEditor()},
      {"singleLensVideoDest", form.destinationEdit()},
      {"singleLensVideoChangeDir", form.browseButton()},
      {"singleLensVideoStab", form.stabilizationCheck()},
      {"singleLensVideoEncodingCombo", form.encodingCombo()},
      {"bitrate_quality_combo", form.bitrateQualityCombo()},
      {"bitrate_quality_label", form.bitrateQualityLabel()},
      {"bitrate_title_label", form.bitrateTitleLabel()},
      {"bitrate_label", form.bitrateLabel()},
      {"comboBox_ai_effects", form.aiEffectFrame()},
      {"layout_for_expand", form.expandLayout()},
      {"stabilization_type_container", form.stabilizationTypeContainer()},
      {"steadix_type_button", form.steadixTypeButton()},
      {"fpv_type_button", form.fpvTypeButton()},
  };
  for (const auto& a : accessors) {
    // Fatal, as the name is read through this pointer on the next line.
    ASSERT_TRUE(a.widget) << a.name;
    EXPECT_EQ(a.widget->objectName(), a.name);
  }
  for (const char* name : {"horizontalLayout_3", "horizontalLayout_4", "horizontalLayout_5", "horizontalLayout_6",
                           "horizontalLayout_7", "horizontalLayout_9", "horizontalLayout_10", "gridLayout"})
    EXPECT_NE(form.findChild<QLayout*>(name), nullptr) << name;
  EXPECT_EQ(form.bitrateTitleLabel()->text(), "Bitrate(Mbps):");
  EXPECT_EQ(form.bitrateLabel()->text(), "Auto Calculation");
  EXPECT_EQ(form.stabilizationCheck()->text(), "Steadix Stabilization");
  EXPECT_EQ(form.aiEffectFrame()->frameShape(), QFrame::StyledPanel);
  // The layout starts empty, with nothing placed in it at construction.
  EXPECT_EQ(form.expandLayout()->count(), 0);
  expectSourceResolutionOnly(form);

  form.show();
  // The style row is hidden until asked for; Steadix is checked.
  EXPECT_FALSE(form.stabilizationTypeContainer()->isVisible());
  // Steadix is the starting choice even while its row is hidden, so one style is checked before
  // the user has seen the buttons.
  EXPECT_TRUE(form.steadixTypeButton()->isChecked());
  EXPECT_TRUE(form.stabilizationCheck()->isEnabled());
  QButtonGroup* group = form.stabilizationTypeGroup();
  ASSERT_TRUE(group);
  // With the form as its parent, the group is deleted along with the form and needs no owner of
  // its own.
  EXPECT_EQ(group->parent(), &form);
  EXPECT_TRUE(group->exclusive());
  EXPECT_EQ(group->buttons().size(), 2);
  form.showStabilizationTypes();
  EXPECT_TRUE(form.stabilizationTypeContainer()->isVisible());
  // The two clicks go there and back: FPV must uncheck Steadix, then Steadix must uncheck FPV, so
  // the exclusion holds both ways.
  QTest::mouseClick(form.fpvTypeButton(), Qt::LeftButton);
  EXPECT_TRUE(form.fpvTypeButton()->isChecked());
  EXPECT_FALSE(form.steadixTypeButton()->isChecked());
  QTest::mouseClick(form.steadixTypeButton(), Qt::LeftButton);
  EXPECT_FALSE(form.fpvTypeButton()->isChecked());

  auto* source = form.findChild<QComboBox*>("combo_box_source_resolution");
  // The custom and source switches are opposites: each shows its own widget and hides the other's,
  // so exactly one of the two is visible after either call.
  form.useCustomResolution();
  EXPECT_TRUE(form.resolutionEditor()->isVisible());
  EXPECT_FALSE(source->isVisible());
  form.useSourceResolution();
  EXPECT_FALSE(form.resolutionEditor()->isVisible());
  EXPECT_TRUE(source->isVisible());
  // Called while the source box is the visible one, so this shows that hiding the row takes that
  // box away along with the label.
  form.hideResolutionRow();
  EXPECT_FALSE(source->isVisible());
  EXPECT_FALSE(form.findChild<QLabel*>("label_resolution")->isVisible());
  form.hideAspectRatioRow();
  EXPECT_FALSE(form.aspectRatioLabel()->isVisible());
}

}  // namespace
}  // namespace atelier
