// The stage of the key-frame editing tests: a footage file previewed through
// the application object with its project (registered as the file's source
// group), and the main window that saves that project's file on every
// commit. The test programs that link this run on an AtelierApplication.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

namespace atelier {

class AtelierApplication;
class CorvanaAtelier;
class ProjectSettings;
class SourceGroup;

namespace testing {

class EditedFootage {
 public:
  // A project of durationMs, trimmed to the whole clip, for the file (a
  // made-up one when empty).
  explicit EditedFootage(int64_t durationMs, const QString& file = QString());
  ~EditedFootage();
  EditedFootage(const EditedFootage&) = delete;
  EditedFootage& operator=(const EditedFootage&) = delete;

  static AtelierApplication* app();
  // A 6 s camera video (12 frames at 2 fps) made by the synthcam program
  // into the test's home under that name; its frames beside it. The output
  // of the program when it fails.
  static bool makeSceneClip(const std::string& synthcam, const QString& clip, std::string& output);
  // Makes the file the current preview (an empty path: none).
  static void preview(const QString& path);

  QString footage;
  // The project file the window writes.
  QString projectFile;
  std::shared_ptr<ProjectSettings> project;
  std::shared_ptr<SourceGroup> group;
  std::unique_ptr<CorvanaAtelier> window;
};

}  // namespace testing
}  // namespace atelier
