/*
 * Keeps a width and a height tied to an aspect ratio and to the limits of a mode. ResolutionModel
 * holds the two texts and all the rules, ResolutionEditor shows them in two line edits. A typed
 * text goes to editWidth or editHeight, which works out the other side and sets both; the model
 * notifies its observer, and update writes the fields with their signals blocked. Only the upper
 * limits act while typing; the minimum and the divisors wait for checkResolution, which callers
 * must ask before they use the size.
 */
#include "widgets/resolution_editor.h"

#include <QApplication>
#include <QSignalBlocker>
#include <algorithm>
#include <limits>

#include "app/atelier_application.h"
#include "ui_resolution_editor.h"
#include "utilities/helpers.h"
#include "widgets/custom_message_box.h"

namespace resolution_editor {
namespace {

// A range may arrive reversed: with an extreme ratio the minimum worked out for the longer side
// can exceed its limit. Callers therefore go through lo and hi instead of trusting the order.
int lo(std::pair<int, int> range) { return std::min(range.first, range.second); }
int hi(std::pair<int, int> range) { return std::max(range.first, range.second); }
// Text that is not a base-10 number (empty text too) counts as 0.
int valueOf(const QString& text) { return text.toInt(nullptr, 10); }
// A side worked out through the ratio, held to what an int can carry (a
// ratio of 4000:1 at a limit of 10000 goes beyond it).
int sideOf(double value) {
  // Clamping comes before the cast, because converting a double outside the range of int is
  // undefined. The cast drops the fraction: 562.5 becomes 562.
  return static_cast<int>(std::clamp(value, 0.0, static_cast<double>(std::numeric_limits<int>::max())));
}

}  // namespace

// ---- ResolutionModel

ResolutionModel::ResolutionModel(int mode, std::pair<int, int> aspectRatio)
    : mode_(std::clamp(mode, 0, 3)), aspect_(usableAspect(aspectRatio) ? aspectRatio : std::pair<int, int>{1, 1}) {}

// QObject cannot be copied, so both bases start afresh: the copy has none of the source's
// observers. native_ and saved_ are not carried over either.
ResolutionModel::ResolutionModel(const ResolutionModel& other)
    : QObject(),
      Observation(),
      mode_(other.mode_),
      aspect_(other.aspect_),
      width_text_(other.width_text_),
      height_text_(other.height_text_) {}

// Leaves the target's observers, native_ and saved_ alone and notifies nobody.
// ResolutionEditor::initialize depends on this: it assigns a new model to model_ and must stay
// registered, then sets the texts through the notifying setters.
ResolutionModel& ResolutionModel::operator=(const ResolutionModel& other) {
  mode_ = other.mode_;
  aspect_ = other.aspect_;
  width_text_ = other.width_text_;
  height_text_ = other.height_text_;
  return *this;
}

// The constructor clamps the mode to 0..3, which keeps this index inside the table.
const ModeRule& ResolutionModel::rule() const { return kRules.modes[mode_]; }

// The cast comes before the division: 3:2 gives 1.5, where whole numbers would give 1.
double ResolutionModel::ratio() const { return static_cast<double>(aspect_.first) / aspect_.second; }

int ResolutionModel::widthValue() const { return valueOf(width_text_); }
int ResolutionModel::heightValue() const { return valueOf(height_text_); }

// The notice name has to match the text that ResolutionEditor::update compares, and so has
// "height" below.
void ResolutionModel::setWidthText(const QString& text) {
  width_text_ = text;
  notifyObservers("width", 0);
}

void ResolutionModel::setHeightText(const QString& text) {
  height_text_ = text;
  notifyObservers("height", 0);
}

// Sends two notices, width first. Between them an observer sees the new width beside the old
// height.
void ResolutionModel::setSize(int width, int height) {
  setWidthText(QString::number(width));
  setHeightText(QString::number(height));
}

void ResolutionModel::clear() {
  setWidthText(QString());
  setHeightText(QString());
}

// The wider side of a ratio carries the limit in the longest-side modes, the
// narrower one in the shortest-side mode; the minimum of the side that
// follows the ratio comes from the other side's minimum. Each range consults
// the other only where that one is constant, so the recursion ends at once.
std::pair<int, int> ResolutionModel::widthRange() const {
  // With a ratio of 2:1 and a limit of 4000, a longest-side mode allows 4000 by 2000, the
  // shortest-side mode 8000 by 4000.
  const double r = ratio();
  const int limit = rule().limit;
  const bool wide = aspect_.first > aspect_.second;
  if (wide) {
    const int high = rule().shortestSide ? sideOf(r * limit) : limit;
    return {sideOf(r * lo(heightRange())), high};
  }
  return {kRules.minimumSide, rule().shortestSide ? limit : sideOf(r * limit)};
}

std::pair<int, int> ResolutionModel::heightRange() const {
  const double r = ratio();
  const int limit = rule().limit;
  // A square counts as tall here and as not wide in widthRange, so exactly one of the two ranges
  // is derived from the other. If both were, the calls would never end.
  const bool tall = aspect_.second >= aspect_.first;
  if (tall) {
    const int high = rule().shortestSide ? sideOf(limit / r) : limit;
    return {sideOf(lo(widthRange()) / r), high};
  }
  return {kRules.minimumSide, rule().shortestSide ? limit : sideOf(limit / r)};
}

// Replaces the refused size with an allowed one and returns the message for it. The number shown
// is the limit of the mode: at 2:1 and 4000 that is the smaller of 8000 and 4000, or the larger of
// 4000 and 2000.
ResolutionValidation ResolutionModel::refuseTooLarge() {
  const double r = ratio();
  const int widthHigh = hi(widthRange());
  const int heightHigh = hi(heightRange());
  int shown = 0;
  if (rule().shortestSide) {
    // This mode falls back to a fixed short side, not to the largest size allowed.
    const int shortSide = kRules.shortSideReset;
    if (aspect_.first > aspect_.second)
      setSize(sideOf(r * shortSide), shortSide);
    else
      setSize(shortSide, sideOf(shortSide / r));
    shown = std::min(widthHigh, heightHigh);
  } else {
    setSize(widthHigh, heightHigh);
    shown = std::max(widthHigh, heightHigh);
  }
  return {false, tr(rule().tooLarge).arg(shown)};
}

// Stores the text without a notice so that widthValue can read it; setSize then notifies for both
// sides. At 2:1 a width of 1000 gives a height of 500. An empty text counts as 0 and turns both
// sides into "0". Too small a value passes, since it may be half typed.
ResolutionValidation ResolutionModel::editWidth(const QString& text) {
  width_text_ = text;
  const int a = widthValue();
  if (a > hi(widthRange())) return refuseTooLarge();
  setSize(a, sideOf(a / ratio()));
  return {};
}

ResolutionValidation ResolutionModel::editHeight(const QString& text) {
  height_text_ = text;
  const int a = heightValue();
  if (a > hi(heightRange())) return refuseTooLarge();
  setSize(sideOf(ratio() * a), a);
  return {};
}

// The order decides the outcome. A side that is too small resets both to their minimum, even for
// the native size; the native size is then excused from the divisors; a divisor failure leaves the
// typed size in place.
ResolutionValidation ResolutionModel::validate() {
  const int w = widthValue();
  const int h = heightValue();
  if (!AndValidator(std::make_shared<LargerThan100Validator>(w), std::make_shared<LargerThan100Validator>(h))
           .check()) {
    setSize(lo(widthRange()), lo(heightRange()));
    return {false, tr("Width or height should be higher than 100!")};
  }
  if (QSize(w, h) == native_) return {};
  const ModeRule& r = rule();
  if (!AndValidator(std::make_shared<DividedevenlyValidator>(w, r.widthDivisor),
                    std::make_shared<DividedevenlyValidator>(h, r.heightDivisor))
           .check()) {
    if (r.widthDivisor == r.heightDivisor) return {false, tr("Width and height should be divisible by 2!")};
    return {false, tr("Width should be divisible by 4 and height should be divisible by 2!")};
  }
  return {};
}

// Acts only on a change between the plain formats and ProRes. Going to ProRes saves the size and
// aligns the width, going back restores the saved size, also over one typed meanwhile. A change
// between 0 and 1 does nothing.
void ResolutionModel::onEncodingFormatChanged(int newFormat, int oldFormat) {
  const auto isPlain = [](int format) { return format == 0 || format == 1; };
  const QSize current(widthValue(), heightValue());
  if (isPlain(newFormat) && oldFormat == kProResFormat) {
    if (current != saved_) setSize(saved_.width(), saved_.height());
    return;
  }
  if (newFormat == kProResFormat && isPlain(oldFormat)) {
    saved_ = current;
    // With a multiple of 16, 1920 is kept, while 1928 leaves a remainder of 8 and is aligned.
    if (current.width() % kRules.proResWidthMultiple == 0) return;
    if (atelier::AtelierApplication* app = atelier::AtelierApplication::instance())
      app->showToast({0, tr("ProRes requires width divisible by 16."), kRules.proResToastMs});
    const QSize aligned = atelier::util::Helpers::alignSizeToAspect(current, kRules.proResWidthMultiple, aspect_);
    setSize(aligned.width(), aligned.height());
  }
}

// ---- ResolutionEditor

ResolutionEditor::ResolutionEditor(QWidget* parent)
    : QFrame(parent), ui_(std::make_unique<Ui::ResolutionEditor>()) {
  ui_->setupUi(this);
  model_.addObserver(this);
  ui_->line_edit_width->setAttribute(Qt::WA_MacShowFocusRect, false);
  ui_->line_edit_height->setAttribute(Qt::WA_MacShowFocusRect, false);
  connect(ui_->line_edit_width, &QLineEdit::textChanged, this, &ResolutionEditor::onWidthTextChanged);
  connect(ui_->line_edit_height, &QLineEdit::textChanged, this, &ResolutionEditor::onHeightTextChanged);
}

ResolutionEditor::~ResolutionEditor() { model_.removeObserver(this); }

// Without a usable ratio the size's own is taken, and if that is unusable too, the model falls
// back to 1:1. The native size is set after the assignment, which does not carry it.
void ResolutionEditor::initialize(int mode, std::pair<int, int> aspectRatio, const QSize& size,
                                  const QSize& nativeSize) {
  const std::pair<int, int> own{size.width(), size.height()};
  model_ = ResolutionModel(mode, ResolutionModel::usableAspect(aspectRatio) ? aspectRatio : own);
  model_.setWidthText(QString::number(size.width()));
  model_.setHeightText(QString::number(size.height()));
  model_.setNativeSize(nativeSize);
}

bool ResolutionEditor::checkResolution() {
  const ResolutionValidation result = model_.validate();
  if (!result.ok) warn(result.message);
  return result.ok;
}

void ResolutionEditor::clearResolution() { model_.clear(); }

// These two hide the QWidget functions of the same name and return the typed resolution, not the
// widget's size. A call through a QWidget pointer still gives the widget's size.
int ResolutionEditor::width() const { return valueOf(ui_->line_edit_width->text()); }
int ResolutionEditor::height() const { return valueOf(ui_->line_edit_height->text()); }

void ResolutionEditor::onEncodingFormatChanged(int newFormat, int oldFormat) {
  model_.onEncodingFormatChanged(newFormat, oldFormat);
}

void ResolutionEditor::update(const std::string& notice, int64_t) {
  QLineEdit* edit = notice == "width" ? ui_->line_edit_width : notice == "height" ? ui_->line_edit_height : nullptr;
  if (edit == nullptr) return;
  // Unblocked, setText would start an edit of the other side in the middle of setSize. At 2:1 a
  // typed width of 1001 gives a height of 500, and that would turn the width into 1000. It also
  // means that sizes set by code emit no ValueChanged.
  const QSignalBlocker quiet(edit);
  edit->setText(notice == "width" ? model_.widthText() : model_.heightText());
}

void ResolutionEditor::onWidthTextChanged() {
  const ResolutionValidation result = model_.editWidth(ui_->line_edit_width->text());
  if (!result.ok) warn(result.message);
  // Emitted after a refusal too, because the fields were reset; both already hold their new
  // numbers.
  emit ValueChanged();
}

void ResolutionEditor::onHeightTextChanged() {
  const ResolutionValidation result = model_.editHeight(ui_->line_edit_height->text());
  if (!result.ok) warn(result.message);
  emit ValueChanged();
}

void ResolutionEditor::warn(const QString& message) {
  QWidget* parent = nullptr;
  if (atelier::AtelierApplication* app = atelier::AtelierApplication::instance()) parent = app->mainWindow();
  if (parent == nullptr) parent = window();
  atelier::CustomMessageBox::warning(parent, QApplication::applicationName(), message, QMessageBox::Ok);
}

}  // namespace resolution_editor
