/*
 * Wraps a generated form with three effect check boxes, which the owner can hide, show, tick and
 * query one by one. The form's widgets hold all the state, so the getters read straight from the
 * boxes. User clicks on any box are passed on through itemClicked.
 */
#include "widgets/ai_effect_frame.h"

#include "ui_ai_effect_frame.h"

namespace atelier {

AiEffectFrame::AiEffectFrame(QWidget* parent) : QFrame(parent), ui_(std::make_unique<Ui::AiEffectFrame>()) {
  ui_->setupUi(this);
  // clicked comes from the user's action and not from setChecked, so the check...() methods below
  // do not trigger itemClicked.
  for (QCheckBox* box : {ui_->huelift, ui_->remove_grain, ui_->super_night})
    connect(box, &QCheckBox::clicked, this, &AiEffectFrame::itemClicked);
}

// Defined here because unique_ptr needs the complete Ui::AiEffectFrame type to delete it, and the
// ui_ header supplies that.
AiEffectFrame::~AiEffectFrame() = default;

void AiEffectFrame::hideHuelift() { ui_->huelift->hide(); }
void AiEffectFrame::hideRemoveGrain() { ui_->remove_grain->hide(); }
void AiEffectFrame::hideSuperNight() { ui_->super_night->hide(); }
void AiEffectFrame::showHuelift() { ui_->huelift->show(); }
void AiEffectFrame::showRemoveGrain() { ui_->remove_grain->show(); }
void AiEffectFrame::showSuperNight() { ui_->super_night->show(); }
bool AiEffectFrame::isHueliftChecked() const { return ui_->huelift->isChecked(); }
bool AiEffectFrame::isRemoveGrainChecked() const { return ui_->remove_grain->isChecked(); }
bool AiEffectFrame::isSuperNightChecked() const { return ui_->super_night->isChecked(); }
void AiEffectFrame::checkHuelift() { ui_->huelift->setChecked(true); }
void AiEffectFrame::checkRemoveGrain() { ui_->remove_grain->setChecked(true); }
void AiEffectFrame::checkSuperNight() { ui_->super_night->setChecked(true); }

bool AiEffectFrame::allEffectsHidden() const {
  // isVisibleTo judges each box as if the frame (and its parents) were shown.
  for (const QCheckBox* box : {ui_->huelift, ui_->remove_grain, ui_->super_night})
    if (box->isVisibleTo(this)) return false;
  return true;
}

}  // namespace atelier
