// Footage for the dock tests: ffmpeg's test pattern with a camera trailer of
// our own writer (camera model, lens kind, bullet time, Steadix flag, stereo
// mode), registered as a source group with a project and previewed as the
// application's current file.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "extra_info/metadata.h"

namespace atelier {

class ProjectSettings;

namespace testing {

using Metadata = std::map<std::string, extra_info::MetadataValue>;

// The two-lens offset text whose last token is the lens kind (3: dual
// fisheye, 34: wide angle).
std::string offsetWithLens(int lensType);
// Camera keys: model, a serial number and the offset (none when empty).
Metadata cameraKeys(const std::string& camera, const std::string& offset);

struct FootageSpec {
  const char* name;  // file name; ".mp4"/".mov" make a video, ".jpg"/".dng" a photo
  int width;
  int height;
  Metadata keys;  // no trailer when empty
  bool audio = false;
  int frames = 3;
  // exiv2 modify commands ("set Exif.Photo.FNumber Rational 28/10"), run
  // on a photo before the trailer is written.
  std::vector<std::string> exif = {};
};

// The folder of one test program's footage; files are made once per name.
class FootageFolder {
 public:
  FootageFolder();
  QString make(const FootageSpec& spec);
  QString path(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
};

// Registers a group of the path (footage type, a project with the file's
// defaults, or none) and previews it; returns the project.
std::shared_ptr<ProjectSettings> preview(const QString& path, int footageType, bool withProject = true);
// The main window that commits project edits (made once, kept).
void ensureMainWindow();
// Nothing previewed, no groups, an empty metadata cache.
void resetPreview();
// The project file of the footage, as xmllint reads it.
QString projectFileOf(const QString& path);

}  // namespace testing
}  // namespace atelier
