// The video export dialog on sources whose proposed bit rate lies below the
// slider's range (4..200 Mbit/s): a camera file whose recommendation is
// 1-3 Mbit/s (a synthcam file at one frame a second, exported at 1920 x 960
// in H.265) and a plain file whose
// own bit rate is about 2 Mbit/s. The bit-rate label, the size estimate and
// the record OK fills all show the rate that will be exported.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <memory>

#include <gtest/gtest.h>

#include "app/atelier_application.h"
#include "dialog_test_support.h"
#include "models/footage_type.h"
#include "models/persistent_export_param.h"
#include "models/project_settings.h"
#include "models/source_group.h"
#include "models/timeline_settings.h"
#include "models/workspace_settings.h"
#include "synthcam/synth_camera.h"
#include "utilities/helpers.h"
#include "widgets/video_export_settings.h"

namespace atelier {
namespace {

using testing::BoxAnswerer;
using testing::child;

AtelierApplication& app() { return *AtelierApplication::instance(); }

class VideoExportBitrateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    synthcam::Options options;
    options.frames = 2;
    options.fps = 1.0;
    options.sceneWidth = 1024;
    camera_ = new synthcam::ScratchCameraFile("video-export-bitrate", options);
    files_ = new QTemporaryDir();
    // About 2 Mbit/s, held by the encoder's constant-rate filler.
    plain_ = files_->filePath("plain.mp4");
    const int rc = QProcess::execute(
        "ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x320:rate=30:duration=2", "-c:v",
                   "libx264", "-preset", "ultrafast", "-b:v", "2M", "-minrate", "2M", "-maxrate", "2M", "-bufsize",
                   "1M", "-x264-params", "nal-hrd=cbr", "-pix_fmt", "yuv420p", plain_});
    ASSERT_EQ(rc, 0);
  }
  static void TearDownTestSuite() {
    delete camera_;
    camera_ = nullptr;
    delete files_;
    files_ = nullptr;
  }
  void TearDown() override {
    app().setCurrentPreview(PreviewFilePath());
    app().sourceGroupManager()->clear();
    app().setMainWindow(nullptr);
  }

  // The dialog on a registered file, its project exporting 4 s.
  std::unique_ptr<VideoExportSettings> open(const QString& path) {
    group_ = testing::registerFootage(path, {path}, FootageType::kVideoNormal, scratch_.path());
    if (!group_) return nullptr;
    group_->projectSettings()->timelineSettings()->trim_start = 1000;
    group_->projectSettings()->timelineSettings()->trim_end = 5000;
    const QString output = scratch_.filePath("out");
    QDir().mkpath(output);
    for (FolderPurpose purpose : {FolderPurpose::Import, FolderPurpose::VideoExport, FolderPurpose::PhotoExport})
      WorkspaceSettings::instance().setLastFolder(purpose, output);
    app().setMainWindow(&window_);
    app().setPreviewerMode(0);
    PreviewFilePath preview;
    preview.paths = QStringList{path};
    preview.name = path;
    app().setCurrentPreview(preview);
    auto dialog = std::make_unique<VideoExportSettings>(preview, &window_);
    dialog->show();
    return dialog;
  }

  static synthcam::ScratchCameraFile* camera_;
  static QTemporaryDir* files_;
  static QString plain_;
  QTemporaryDir scratch_;
  std::shared_ptr<SourceGroup> group_;
  testing::ToastRecorder window_;
};

synthcam::ScratchCameraFile* VideoExportBitrateTest::camera_ = nullptr;
QTemporaryDir* VideoExportBitrateTest::files_ = nullptr;
QString VideoExportBitrateTest::plain_;

TEST_F(VideoExportBitrateTest, ProposalsBelowTheSliderShowWhatIsExported) {
  struct Case {
    const char* what;
    QString path;
    int proposed;  // Mbit/s
    // What the user does before the proposal is made again.
    void (*change)(VideoExportSettings&);
  };
  const Case cases[] = {
      {"recommended for a camera file at 1 fps, 1920 x 960 in H.265", QString::fromStdString(camera_->Path()),
       util::Helpers::recommendedBitrate(1920, 960, 1.0f, true, false),
       [](VideoExportSettings& d) {
         child<QLineEdit>(d, "line_edit_width")->setText("1920");
         auto* codecs = child<QComboBox>(d, "encodingFormatCombo");
         codecs->setCurrentIndex(codecs->findData(1));
       }},
      {"a plain file's own rate", plain_, static_cast<int>(util::Helpers::getFileBitrate(plain_) / 1048576),
       [](VideoExportSettings&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(c.proposed, 1);
    ASSERT_LE(c.proposed, 3);
    auto dialog = open(c.path);
    ASSERT_NE(dialog, nullptr);
    ASSERT_DOUBLE_EQ(dialog->duration(), 4.0);
    c.change(*dialog);
    auto* slider = child<QSlider>(*dialog, "bitrateSlider");
    EXPECT_EQ(slider->minimum(), 4);
    EXPECT_EQ(slider->value(), 4);
    EXPECT_EQ(child<QLabel>(*dialog, "bitrateLabel")->text(), QString("4(Mbps)"));
    // 4 Mbit/s for 4 s and a second more, with the export's 10% margin, and
    // the sound at 128 kb/s, in MB of 2^20 bytes.
    EXPECT_EQ(child<QLabel>(*dialog, "expectFileSize")->text(), QString("2.68MB"));
    child<QLineEdit>(*dialog, "fileName")->setText("export");
    BoxAnswerer boxes;
    child<QPushButton>(*dialog, "videoOkButton")->click();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
    ASSERT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->exportParam()->bitrate, 4000000);
    dialog.reset();
    TearDown();
  }
}

}  // namespace
}  // namespace atelier
