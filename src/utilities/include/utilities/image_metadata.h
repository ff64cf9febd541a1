// atelier::ImageMetadata: the Exif and XMP of exported photos, through Exiv2.
// A copy carries the source photo's Exif (less the entries that no longer fit
// the new picture), the camera's GPS position and, for panoramas, the GPano
// tags that panorama viewers read; a default stamp marks a picture without a
// source photo (a screenshot). No state: callers make one where they need it,
// and several threads may use their own at once.
//
// Exiv2's errors never leave here: they are logged at W with Exiv2's text
// and the operation answers false (or empty text).
#pragma once

#include <string>
#include <vector>

namespace Exiv2 {
class Image;
}

namespace atelier {

class ImageMetadata {
 public:
  // The camera model used when a photo names none, and the software text.
  static constexpr const char* kDefaultModel = "Corvana Camera";
  static constexpr const char* kHeron2Model = "Corvana Heron X";
  static constexpr const char* kSoftware = "Corvana Atelier 2020 3.5.1";
  // The maker text written as Exif.Image.Make (a build setting).
  static const char* makerText();

  // Sets up Exiv2's XMP parser, with a lock for the namespace registrations
  // of threads that decode XMP at once, and the GPano namespace, once for
  // the process. The constructor calls it; start-up should call it before
  // anything else reads a photo's XMP (the first set-up of the parser is the
  // one that counts).
  static void initialize();

  ImageMetadata();

  // The source photo's metadata into the destination file (UTF-8 paths):
  // Exif, GPS and, with panorama, the GPano tags. True when written.
  bool copyMetadata(const std::string& sourcePath, const std::string& destinationPath, bool panorama) const;
  // Make, Model, Software and DateTime; a picture exactly twice as wide as
  // high also gets the GPano tags. True when written.
  bool writeDefaultMetadata(const std::string& path) const;
  // The exported camera-model text of a photo; empty for an empty path or a
  // file that cannot be read.
  std::string readCameraModel(const std::string& path) const;

  // The steps, on images opened by the caller (nothing without an image).
  void copyExifData(Exiv2::Image* source, Exiv2::Image* destination) const;
  void writeGpsData(const std::string& sourcePath, Exiv2::Image* source, Exiv2::Image* destination) const;
  void writePanoramaXmp(Exiv2::Image* image) const;
  void writeBasicExif(Exiv2::Image* image) const;
  // The datum's value as text; false when the key, the image or its Exif is
  // missing.
  bool readExifValue(const std::string& key, std::string& out, Exiv2::Image* image) const;
  // The photo file's values of the keys, in order (empty text for a key
  // the photo lacks; all empty when the file cannot be read).
  std::vector<std::string> readExifValues(const std::string& path, const std::vector<std::string>& keys) const;
  // The Exif model in lower case ("heron2" anywhere in it: kHeron2Model);
  // kDefaultModel without image or model.
  std::string cameraModelOf(Exiv2::Image* image) const;
};

}  // namespace atelier
