// The fixture of the tests that drive the program's whole window under the X
// display (Xvfb) as a person does: the window with the program's own style
// sheet and no start-up chatter (update check, plug-in offers, sounds), a
// file previewed through it, and the grabs a run keeps for a person to look
// at.
#pragma once

#include <QImage>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "app/corvana_atelier.h"
#include "models/project_settings.h"
#include "models/timeline/key_frame_track.h"

namespace atelier::window_testing {

class WindowTest : public ::testing::Test {
 protected:
  // Skips without a display; the settings as the program sets them at
  // start-up.
  void SetUp() override;
  // The window closed, the previewer back in its first mode.
  void TearDown() override;
  // The window at 1400 x 900, shown and exposed.
  void showWindow();
  // The file previewed through the window, prepared and paused.
  void open(const QString& path);
  // Seeks the player and waits for the seek; the player's time afterwards.
  int64_t seek(int64_t ms);

  std::unique_ptr<CorvanaAtelier> window;
};

// The ids of the project's stored key frames (the reserved one left out),
// sorted.
inline QStringList keyFrameIds(const ProjectSettings& project) {
  QStringList ids;
  const KeyFrameTrack track = project.keyFrameTrack();
  for (const auto& keyFrame : track.keyFrames())
    if (keyFrame->id != KeyFrameTrack::kReservedId) ids << QString::fromStdString(keyFrame->id);
  ids.sort();
  return ids;
}

// Waits until the spy's signal has not come for quietMs (a picture that has
// settled); false when it still comes after limitMs (stretched by the
// machine's load), so a picture that never settles fails the wait instead
// of holding the test.
bool waitForQuiet(QSignalSpy& spy, int quietMs, int limitMs);

// Waits, handling events, until `done` holds: at most `quietMs` of a quiet
// machine, each moment of the wait weighed by the machine's load at that
// moment (a load that comes while it waits stretches it). False when the
// limit passes first.
bool waitUntil(const std::function<bool()>& done, int quietMs);

// True when the image holds a drawn picture: not one colour all over (a
// surface before its first frame grabs as one flat colour).
bool showsDrawnPicture(const QImage& image);

// Asks for the window's activation until it has it (a window just shown is
// active only once the X server says so, later on a loaded machine, and key
// presses and typing depend on it); false when the wait limit passes first.
bool makeActive(QWidget* w, int limitMs);

// Where a run's grabs go: the folder the environment variable names, else
// "grabs" in the test's home.
QString grabFolder(const char* variable);
// The image saved there as name.png.
void keepGrab(const QImage& image, const char* variable, const QString& name);

}  // namespace atelier::window_testing
