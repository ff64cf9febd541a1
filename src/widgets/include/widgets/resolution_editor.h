// The width-by-height control of the export dialogs and batch pages. The two
// numbers keep a fixed aspect ratio and stay within the limits of the output
// kind (video or image, tighter for one camera model): a value typed too large
// is refused at once, the pair is checked when an export is confirmed, and the
// size adapts when the video codec is switched to or from ProRes 422.
//
// ResolutionModel holds the size as the two texts shown and notifies its
// observers ("width" / "height"); ResolutionEditor shows the model in two
// line edits and is its observer. GUI thread only.
#pragma once

#include <QFrame>
#include <QObject>
#include <QSize>
#include <QString>
#include <memory>
#include <string>
#include <utility>

#include "project/rendering/observation.h"

namespace Ui {
class ResolutionEditor;
}

namespace resolution_editor {

// ---- the limits of the output kinds, in one table

struct ModeRule {
  int limit;            // the longest (or shortest) side may not exceed it
  bool shortestSide;    // the limit applies to the shortest side
  int widthDivisor;     // checked when the size is not the footage's own
  int heightDivisor;
  const char* tooLarge; // message, %1 = the limit shown
};

struct ResolutionRules {
  ModeRule modes[4];
  int minimumSide;        // both sides at least this
  int shortSideReset;     // the short side a refused value returns to in the shortest-side mode
  int proResWidthMultiple;
  int proResToastMs;
};

// Mode 0 video, 1 image, 2 video of the Quill camera, 3 image of the Quill
// camera.
inline constexpr ResolutionRules kRules = {
    {{10000, false, 4, 2, QT_TRANSLATE_NOOP("resolution_editor::ResolutionModel",
                                            "The longest side of the video resolution cannot exceed %1!")},
     {10000, false, 2, 2, QT_TRANSLATE_NOOP("resolution_editor::ResolutionModel",
                                            "The longest side of the image resolution cannot exceed %1!")},
     {1088, true, 4, 2, QT_TRANSLATE_NOOP("resolution_editor::ResolutionModel",
                                          "The shortest side of the video resolution cannot exceed %1!")},
     {2560, false, 2, 2, QT_TRANSLATE_NOOP("resolution_editor::ResolutionModel",
                                           "The longest side of the image resolution cannot exceed %1!")}},
    100,
    1080,
    16,
    2000};

// Encoding format codes of the export dialogs.
inline constexpr int kProResFormat = 2;

// ---- validators, made for one validation and dropped afterwards

class Vallidator {
 public:
  virtual ~Vallidator() = default;
  virtual bool check() = 0;
};

class LargerThan100Validator : public Vallidator {
 public:
  explicit LargerThan100Validator(int value) : value_(value) {}
  bool check() override { return value_ >= kRules.minimumSide; }

 private:
  int value_;
};

class DividedevenlyValidator : public Vallidator {
 public:
  DividedevenlyValidator(int value, int divisor) : value_(value), divisor_(divisor) {}
  bool check() override { return divisor_ != 0 && value_ % divisor_ == 0; }

 private:
  int value_;
  int divisor_;
};

// The right validator runs only when the left one passed.
class AndValidator : public Vallidator {
 public:
  AndValidator(std::shared_ptr<Vallidator> left, std::shared_ptr<Vallidator> right)
      : left_(std::move(left)), right_(std::move(right)) {}
  bool check() override { return left_->check() && right_->check(); }

 private:
  std::shared_ptr<Vallidator> left_;
  std::shared_ptr<Vallidator> right_;
};

struct ResolutionValidation {
  bool ok = true;
  QString message;  // empty when ok
};

// ---- the model

class ResolutionModel : public QObject, public atelier::Observation {
  Q_OBJECT

 public:
  // An aspect ratio with a side that is not positive (0:0, 4000:0, a size
  // nobody read) has no ratio to keep: the model keeps 1:1 instead.
  explicit ResolutionModel(int mode = 0, std::pair<int, int> aspectRatio = {1, 1});
  static bool usableAspect(std::pair<int, int> aspectRatio) { return aspectRatio.first > 0 && aspectRatio.second > 0; }
  // Copies mode, aspect ratio and texts; no observers, no saved or native size.
  ResolutionModel(const ResolutionModel& other);
  // Copies mode, aspect ratio and texts only, without a notice.
  ResolutionModel& operator=(const ResolutionModel& other);

  void setWidthText(const QString& text);
  void setHeightText(const QString& text);
  const QString& widthText() const { return width_text_; }
  const QString& heightText() const { return height_text_; }
  void setNativeSize(const QSize& size) { native_ = size; }
  QSize nativeSize() const { return native_; }
  QSize savedSize() const { return saved_; }
  int mode() const { return mode_; }
  std::pair<int, int> aspectRatio() const { return aspect_; }
  void clear();

  // (minimum, maximum) of each side for the mode and the aspect ratio.
  std::pair<int, int> widthRange() const;
  std::pair<int, int> heightRange() const;

  // A value typed by the user; the other side follows the ratio.
  ResolutionValidation editWidth(const QString& text);
  ResolutionValidation editHeight(const QString& text);
  // The pair before an export.
  ResolutionValidation validate();
  // Codes 0 H.264, 1 H.265, 2 ProRes 422.
  void onEncodingFormatChanged(int newFormat, int oldFormat);

 private:
  const ModeRule& rule() const;
  double ratio() const;
  int widthValue() const;
  int heightValue() const;
  ResolutionValidation refuseTooLarge();
  void setSize(int width, int height);

  int mode_ = 0;
  std::pair<int, int> aspect_{1, 1};
  QSize saved_{-1, -1};
  QString width_text_;
  QString height_text_;
  QSize native_{0, 0};
};

// ---- the widget

class ResolutionEditor : public QFrame, public atelier::Observer {
  Q_OBJECT

 public:
  explicit ResolutionEditor(QWidget* parent = nullptr);
  ~ResolutionEditor() override;

  // Sets up the model for the footage: mode and ratio, the proposed size (no
  // checks applied) and the footage's own size, which validation accepts as
  // it is. A size saved on entering ProRes survives. An aspect ratio with a
  // side that is not positive gives way to the proposed size's own.
  void initialize(int mode, std::pair<int, int> aspectRatio, const QSize& size, const QSize& nativeSize);
  // Validates the pair; a refusal shows its message in a warning box.
  bool checkResolution();
  void clearResolution();
  int width() const;
  int height() const;
  void onEncodingFormatChanged(int newFormat, int oldFormat);
  const ResolutionModel& model() const { return model_; }

  // Observer: "width" and "height" copy the model's text into the line edit.
  void update(const std::string& notice, int64_t index) override;
  using QFrame::update;

 signals:
  void ValueChanged();

 public slots:
  void onWidthTextChanged();
  void onHeightTextChanged();

 private:
  void warn(const QString& message);

  std::unique_ptr<Ui::ResolutionEditor> ui_;
  ResolutionModel model_;
};

}  // namespace resolution_editor
