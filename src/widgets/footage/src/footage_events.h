// The usage events the footage panel records (codes of TrackEventName).
#pragma once

namespace atelier::footage_event {
constexpr int kImportFootage = 1;
constexpr int kPreviewFootage = 2;
constexpr int kScenepickClicked = 38;
constexpr int kScenepickCanceled = 39;
constexpr int kScenepickFinished = 40;
constexpr int kClickAddFavourite = 41;
constexpr int kFootageViewModeChanged = 42;
constexpr int kOpenWithOtherApps = 53;
}  // namespace atelier::footage_event
