// atelier::FcpxmlGenerator: an FCPXML 1.8 document that lists video files for
// Final Cut Pro: per file a format and an asset in the resources and an asset
// clip in the event; files whose stabilisation the camera has not done get
// the stabiliser effect of a Motion template, with the source path and the
// gyro side file (in the FCPX cache folder) as its parameters.
//
// The document is made of small tag records, each writing its element.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orxrender {
class Asset;
}
namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace atelier {

// The stabiliser effect: always "r1".
struct FcpxmlEffectTag {
  FcpxmlEffectTag();
  std::string id = "r1";
  std::string name = "Corvana Stabilizer";
  std::string uid;  // the template's file URL
  std::string src;  // the same URL
  tinyxml2::XMLElement* toElement(tinyxml2::XMLDocument& doc) const;
};

struct FcpxmlFormatTag {
  // The format of an asset's video: frame duration, size, colour space and,
  // for a 2:1 file with a stitching offset, its projection.
  FcpxmlFormatTag(int number, const orxrender::Asset& asset);
  std::string id;
  std::string frameDuration;
  int width = 0;
  int height = 0;
  std::string colorSpace = "6-1-6 (Rec. 601 (NTSC))";
  std::string projection;
  std::string stereoscopic;
  tinyxml2::XMLElement* toElement(tinyxml2::XMLDocument& doc) const;
};

struct FcpxmlAssetTag {
  FcpxmlAssetTag(int number, const orxrender::Asset& asset, std::shared_ptr<FcpxmlFormatTag> format);
  std::string id;
  std::string name;  // the file's base name, up to the first dot
  std::string uid;   // 32 upper-case hex digits
  std::string src;   // the file URL (".corv" files as ".corv.mp4")
  std::string start = "0s";
  std::string duration;
  std::string sourcePath;
  std::shared_ptr<FcpxmlFormatTag> format;
  bool hasVideo = false;
  bool hasAudio = false;
  int audioSources = 1;
  int audioChannels = 0;
  int64_t audioRate = 0;
  tinyxml2::XMLElement* toElement(tinyxml2::XMLDocument& doc) const;
};

struct FcpxmlAssetClipTag {
  std::shared_ptr<FcpxmlEffectTag> effect;  // set only with the stabiliser
  std::shared_ptr<FcpxmlAssetTag> asset;
  std::shared_ptr<FcpxmlFormatTag> format;
  bool addStabilizer = false;
  tinyxml2::XMLElement* toElement(tinyxml2::XMLDocument& doc) const;
};

// A clip wrapped in a sequence of its own ("composite_sequence" + number),
// and the reference clip that places it. The generator does not emit them.
struct FcpxmlMediaTag {
  FcpxmlMediaTag(int number, std::shared_ptr<FcpxmlAssetClipTag> clip);
  std::string id;
  std::string name;
  std::string uid;  // 32 lower-case hex digits
  std::shared_ptr<FcpxmlAssetClipTag> clip;
  tinyxml2::XMLElement* toElement(tinyxml2::XMLDocument& doc) const;
  tinyxml2::XMLElement* refClipElement(tinyxml2::XMLDocument& doc) const;
};

class FcpxmlGenerator {
 public:
  // Writes the document of the video assets to outputPath; false for an
  // empty list or path, or when the file cannot be written.
  static bool generate(const std::vector<std::shared_ptr<orxrender::Asset>>& assets, const QString& outputPath);
  // The display size's aspect differs from the coded size's.
  static bool shouldAddCompositeSequence(const orxrender::Asset& asset);
};

}  // namespace atelier
