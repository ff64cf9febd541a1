// Shared fixtures of the player tests: a 2 s synthcam camera video of
// 1920 x 960 with sound, turning about the vertical at a known rate, and a
// corv_sample camera photo, each registered as a footage unit with its own
// project; the application's preview is pointed at one of them.
#pragma once

#include <QImage>
#include <QString>
#include <memory>

#include <opencv2/core.hpp>

#include "models/preview_file_path.h"

namespace atelier {

class ProjectSettings;

namespace player_testing {

constexpr int kWaitMs = 60000;  // hang guard only

struct Footage {
  QString path;
  std::shared_ptr<ProjectSettings> project;
};

// Made once per test program (empty paths when a tool failed).
const Footage& video();
const Footage& secondVideo();
// The video's 2 s with grain of a standard deviation of 60 levels over
// every picture: hard pictures for an encoder.
const Footage& noisyVideo();
const Footage& photo();
// A 1 s bullet-time camera video of our sample writer (recording mode 1),
// registered with its project; and one that no group knows (no project).
const Footage& bulletTimeVideo();
const QString& unregisteredBulletTimeVideo();
// A file of ours registered as one footage unit of that footage type (3 a
// photo) with a project of its own.
Footage registered(const QString& path, int footageType);
// synthcam's scene of the video (BGR).
cv::Mat scene();
// Registers nothing; makes the request of a file and makes it current.
PreviewFilePath previewOf(const QString& path, int type = 0);
void removeFixtures();
bool haveDisplay();
cv::Mat bgr(const QImage& image);

}  // namespace player_testing
}  // namespace atelier
