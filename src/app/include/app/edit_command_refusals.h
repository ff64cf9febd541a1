// The refusals of the main window's key-frame, trim, snapshot and Seekline
// commands: one row per refusal with the command it belongs to, how it is
// shown (a warning box with the application name as title and Ok, or a
// toast) and its text, marked for translation in the window's context.
// The commands and their tests read the texts from here.
#pragma once

#include <QtGlobal>
#include <array>
#include <cstdint>

namespace atelier {

enum class EditRefusal : std::uint8_t {
  kCopyNothingSelected,
  kCopySeveralSelected,
  kCopyTransition,
  kPasteInSeeklineArea,
  kSameTimePoint,
  kAddInSeeklineArea,
  kDeleteNothingSelected,
  kDeleteTransition,
  kClearNoKeyFrames,
  kTrimCrossing,
  kSnapshotMissing,
  kSeeklineOnKeyFrame,
  kSeeklineInArea,
};

enum class EditRefusalShown : std::uint8_t { kWarningBox, kToast };

struct EditRefusalRow {
  EditRefusal id;
  const char* command;
  EditRefusalShown shown;
  const char* text;
};

// The context the texts are translated in (the window's class).
inline constexpr const char* kEditRefusalContext = "atelier::CorvanaAtelier";

inline constexpr std::array<EditRefusalRow, 13> kEditRefusals{{
    {EditRefusal::kCopyNothingSelected, "copy", EditRefusalShown::kWarningBox,
     QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "No keyframe has been selected.")},
    {EditRefusal::kCopySeveralSelected, "copy", EditRefusalShown::kWarningBox,
     QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "More than one keyframe have been selected.")},
    {EditRefusal::kCopyTransition, "copy", EditRefusalShown::kWarningBox,
     QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "Transition can't be cloned!")},
    {EditRefusal::kPasteInSeeklineArea, "paste", EditRefusalShown::kWarningBox,
     QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "seekline area can not paste key frame!")},
    {EditRefusal::kSameTimePoint, "paste, add", EditRefusalShown::kWarningBox,
     QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "Key frames should not locate at the same time point!")},
    {EditRefusal::kAddInSeeklineArea, "add", EditRefusalShown::kWarningBox,
     QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "seekline area can not add key frame!")},
    {EditRefusal::kDeleteNothingSelected, "delete", EditRefusalShown::kWarningBox,
     QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "Please select the key frame you want to delete!")},
    {EditRefusal::kDeleteTransition, "delete", EditRefusalShown::kWarningBox,
     QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "Transition can't be deleted manually!")},
    {EditRefusal::kClearNoKeyFrames, "clear all", EditRefusalShown::kWarningBox,
     QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "No keyframes need to be cleared!")},
    {EditRefusal::kTrimCrossing, "mark trim start or end", EditRefusalShown::kWarningBox,
     QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "Start trimmer should be larger than end trimmer!")},
    {EditRefusal::kSnapshotMissing, "snapshot", EditRefusalShown::kToast,
     QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "Failed to save screen shot!")},
    {EditRefusal::kSeeklineOnKeyFrame, "enter seekline", EditRefusalShown::kWarningBox,
     QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "Key frames can not seekline!")},
    {EditRefusal::kSeeklineInArea, "enter seekline", EditRefusalShown::kWarningBox,
     QT_TRANSLATE_NOOP("atelier::CorvanaAtelier",
                       "The play head is in a part of the timeline Seekline has already tracked. Move the play "
                       "head outside it to track from there, or delete the tracked part (right-click it on the "
                       "timeline) to track it again.")},
}};

// Every refusal has its row, in the enumeration's order.
static_assert([] {
  for (std::size_t i = 0; i < kEditRefusals.size(); ++i)
    if (static_cast<std::size_t>(kEditRefusals[i].id) != i) return false;
  return true;
}());

constexpr const EditRefusalRow& editRefusal(EditRefusal id) { return kEditRefusals[static_cast<std::size_t>(id)]; }

}  // namespace atelier
