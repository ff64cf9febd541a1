#include "utilities/image_metadata.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exiv2/exiv2.hpp>
#include <memory>
#include <mutex>

#include "Source/Asset.h"
#include "Source/ImageAsset.h"
#include "editor2/utils/Exiv2Setup.h"
#include "llog/llog.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#ifndef ATELIER_EXIF_MAKE
#define ATELIER_EXIF_MAKE "Corvana"
#endif

namespace atelier {

namespace {

// Source entries that no longer fit an exported picture, by tag name.
constexpr std::array<const char*, 16> kExcludedTags = {
    "XResolution",     "YResolution",  "ResolutionUnit", "JPEGInterchangeFormat", "JPEGInterchangeFormatLength",
    "MakerNote",       "GPSLatitudeRef", "GPSLatitude",  "GPSLongitudeRef",       "GPSLongitude",
    "GPSAltitude",     "GPSTag",       "UserComment",    "0x9286",                "0x927c",
    "OpcodeList2"};

// The GPS entries copied from the source's Exif when the camera metadata has
// no position, in this order.
constexpr std::array<const char*, 6> kGpsKeys = {
    "Exif.GPSInfo.GPSLatitude",    "Exif.GPSInfo.GPSLongitude",    "Exif.GPSInfo.GPSAltitude",
    "Exif.GPSInfo.GPSLatitudeRef", "Exif.GPSInfo.GPSLongitudeRef", "Exif.GPSInfo.GPSAltitudeRef"};

constexpr char kGPanoNamespace[] = "http://ns.google.com/photos/1.0/panorama/";
constexpr int32_t kImageParseOptions = 285;

bool Excluded(const std::string& tagName) {
  return std::any_of(kExcludedTags.begin(), kExcludedTags.end(),
                     [&](const char* excluded) { return tagName == excluded; });
}

// A raw (TIFF-based) destination such as a DNG keeps its own image
// structure: of the source's first directory only the descriptive tags are
// copied, never its size, strips, levels or sub-images.
bool RawDestination(const Exiv2::Image* image) {
  const std::string mime = image->mimeType();
  return mime == "image/x-adobe-dng" || mime == "image/tiff";
}

bool KeptForRaw(const Exiv2::Exifdatum& datum) {
  const std::string group = datum.groupName();
  if (group == "Photo" || group == "GPSInfo" || group == "Iop") return true;
  if (group != "Image") return false;
  static const char* const kDescriptive[] = {"Make", "Model", "Software", "DateTime", "Artist", "Copyright"};
  return std::any_of(std::begin(kDescriptive), std::end(kDescriptive),
                     [&](const char* name) { return datum.tagName() == name; });
}

bool JpegDestination(const Exiv2::Image* image) { return image->mimeType() == "image/jpeg"; }

// A datum of UNDEFINED or BYTE data given as decimal bytes ("48 50 51 49").
void SetBytes(Exiv2::ExifData& exif, const char* key, Exiv2::TypeId type, const char* bytes) {
  Exiv2::DataValue value(type);
  value.read(bytes);
  exif[key].setValue(&value);
}

// The entries every JPEG's Exif holds (what exiftool's validation asks):
// IFD0's resolution (the source's where it gave one in inches or
// centimetres, else 72 dpi) and YCbCr positioning; the Exif directory's
// version, components, Flashpix version, colour space and the picture's
// size; the GPS directory's version wherever there is one. Entries already
// there stay.
void CompleteJpegExif(Exiv2::Image* image, const Exiv2::ExifData* source) {
  Exiv2::ExifData& out = image->exifData();
  const auto missing = [&](const char* key) { return out.findKey(Exiv2::ExifKey(key)) == out.end(); };
  const char* const kResolution[] = {"Exif.Image.XResolution", "Exif.Image.YResolution", "Exif.Image.ResolutionUnit"};
  if (std::any_of(std::begin(kResolution), std::end(kResolution), missing)) {
    bool fromSource = source != nullptr;
    for (const char* key : kResolution) {
      if (!fromSource) break;
      const auto it = source->findKey(Exiv2::ExifKey(key));
      fromSource = it != source->end() && it->count() == 1 && it->toFloat() > 0;
    }
    if (fromSource) {
      const long unit = source->findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"))->toLong();
      fromSource = unit == 2 || unit == 3;
    }
    for (const char* key : kResolution) {
      const auto it = out.findKey(Exiv2::ExifKey(key));
      if (it != out.end()) out.erase(it);
    }
    if (fromSource) {
      for (const char* key : kResolution) out.add(*source->findKey(Exiv2::ExifKey(key)));
    } else {
      out["Exif.Image.XResolution"] = Exiv2::URational(72, 1);
      out["Exif.Image.YResolution"] = Exiv2::URational(72, 1);
      out["Exif.Image.ResolutionUnit"] = static_cast<uint16_t>(2);
    }
  }
  if (missing("Exif.Image.YCbCrPositioning")) out["Exif.Image.YCbCrPositioning"] = static_cast<uint16_t>(1);
  if (missing("Exif.Photo.ExifVersion")) SetBytes(out, "Exif.Photo.ExifVersion", Exiv2::undefined, "48 50 51 49");
  if (missing("Exif.Photo.ComponentsConfiguration"))
    SetBytes(out, "Exif.Photo.ComponentsConfiguration", Exiv2::undefined, "1 2 3 0");
  if (missing("Exif.Photo.FlashpixVersion"))
    SetBytes(out, "Exif.Photo.FlashpixVersion", Exiv2::undefined, "48 49 48 48");
  if (missing("Exif.Photo.ColorSpace")) out["Exif.Photo.ColorSpace"] = static_cast<uint16_t>(1);
  if (missing("Exif.Photo.PixelXDimension"))
    out["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(image->pixelWidth());
  if (missing("Exif.Photo.PixelYDimension"))
    out["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(image->pixelHeight());
  const bool gps = std::any_of(out.begin(), out.end(), [](const Exiv2::Exifdatum& d) { return d.groupName() == "GPSInfo"; });
  if (gps && missing("Exif.GPSInfo.GPSVersionID"))
    SetBytes(out, "Exif.GPSInfo.GPSVersionID", Exiv2::unsignedByte, "2 3 0 0");
}

// Opens a file and reads its metadata; empty (with a W line) when either fails.
// Exiv2 registers a namespace anew (removes it, then adds it) each time it
// encodes XMP, while the toolkit reads its namespace table unlocked: one
// thread's encode or decode that meets another's registration fails
// ("Unregistered schema namespace URI") and the file is written without its
// XMP, though the write reports no error. Every read and write of metadata
// here holds this lock, so photos exported side by side keep their tags.
std::mutex& MetadataLock() {
  static std::mutex lock;
  return lock;
}

std::unique_ptr<Exiv2::Image> OpenImage(const std::string& path, const char* operation) {
  try {
    Exiv2::Image::AutoPtr opened = Exiv2::ImageFactory::open(path, false);
    std::unique_ptr<Exiv2::Image> image(opened.release());
    if (!image || !image->good()) {
      LLOG(WARNING) << operation << ": cannot open " << path;
      return nullptr;
    }
    {
      std::lock_guard<std::mutex> held(MetadataLock());
      image->readMetadata();
    }
    return image;
  } catch (const std::exception& e) {
    LLOG(WARNING) << operation << ": " << path << ": " << e.what();
    return nullptr;
  }
}

// Degrees as the camera's GPS text: whole degrees, minutes and tenths of
// seconds, each truncated.
std::string DegreesText(double value) {
  const double a = std::fabs(value);
  const int d = static_cast<int>(a);
  const double minutes = (a - d) * 60;
  const int m = static_cast<int>(minutes);
  const int s = static_cast<int>((minutes - m) * 60 * 10);
  char text[64];
  std::snprintf(text, sizeof text, "%d/1 %d/1 %d/10", d, m, s);
  return text;
}

// The local time now as Exif writes it ("2027:01:04 09:10:34"), in ASCII
// digits whatever the user's locale. Not through QDateTime's formatting: it
// takes the system locale's digits (Arabic-Indic ones under ar_EG), and the
// first formatting in a process sets up Qt's locale and calendar data
// unguarded, so that export threads stamping at once could write an empty
// stamp (or stop the program).
std::string ExifTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[32] = {};
  if (!localtime_r(&now, &local) || !std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local)) return {};
  return text;
}

}  // namespace

const char* ImageMetadata::makerText() { return ATELIER_EXIF_MAKE; }

void ImageMetadata::initialize() {
  static std::once_flag once;
  std::call_once(once, [] {
    cor::InitExiv2();
    try {
      Exiv2::XmpProperties::registerNs(kGPanoNamespace, "GPano");
    } catch (const std::exception& e) {
      LLOG(WARNING) << "GPano namespace: " << e.what();
    }
  });
}

ImageMetadata::ImageMetadata() { initialize(); }

bool ImageMetadata::copyMetadata(const std::string& sourcePath, const std::string& destinationPath,
                                 bool panorama) const {
  if (sourcePath.empty() || destinationPath.empty()) return false;
  const auto source = OpenImage(sourcePath, "copyMetadata");
  if (!source) return false;
  const auto destination = OpenImage(destinationPath, "copyMetadata");
  if (!destination) return false;
  try {
    copyExifData(source.get(), destination.get());
    writeGpsData(sourcePath, source.get(), destination.get());
    if (panorama) writePanoramaXmp(destination.get());
    if (JpegDestination(destination.get())) CompleteJpegExif(destination.get(), &source->exifData());
    std::lock_guard<std::mutex> held(MetadataLock());
    destination->writeMetadata();
    return true;
  } catch (const std::exception& e) {
    LLOG(WARNING) << "copyMetadata: " << sourcePath << " -> " << destinationPath << ": " << e.what();
    return false;
  }
}

bool ImageMetadata::writeDefaultMetadata(const std::string& path) const {
  const auto image = OpenImage(path, "writeDefaultMetadata");
  if (!image) return false;
  try {
    writeBasicExif(image.get());
    if (static_cast<int64_t>(image->pixelHeight()) * 2 == image->pixelWidth()) writePanoramaXmp(image.get());
    if (JpegDestination(image.get())) CompleteJpegExif(image.get(), nullptr);
    std::lock_guard<std::mutex> held(MetadataLock());
    image->writeMetadata();
    return true;
  } catch (const std::exception& e) {
    LLOG(WARNING) << "writeDefaultMetadata: " << path << ": " << e.what();
    return false;
  }
}

std::string ImageMetadata::readCameraModel(const std::string& path) const {
  if (path.empty()) return {};
  const auto image = OpenImage(path, "readCameraModel");
  return image ? cameraModelOf(image.get()) : std::string();
}

void ImageMetadata::copyExifData(Exiv2::Image* source, Exiv2::Image* destination) const {
  if (!source || !destination) return;
  Exiv2::ExifData& out = destination->exifData();
  const bool raw = RawDestination(destination);
  if (raw) {
    // The destination's own structure stays; its descriptive tags go.
    for (auto it = out.begin(); it != out.end();) it = KeptForRaw(*it) ? out.erase(it) : std::next(it);
  } else {
    out.clear();
  }
  // A raw source's first directory describes its mosaic (size, depth, CFA,
  // levels, DNG version) and the sub-images of the file: a written picture
  // takes only the descriptive entries, whatever its own kind.
  const bool rawSource = RawDestination(source);
  for (const Exiv2::Exifdatum& datum : source->exifData()) {
    if (!Excluded(datum.tagName()) && (!(raw || rawSource) || KeptForRaw(datum))) out.add(datum);
  }
  for (const char* stale : {"Exif.Image.0x9286", "Exif.Image.0x927c", "Exif.Photo.PixelXDimension",
                            "Exif.Photo.PixelYDimension"}) {
    const auto it = out.findKey(Exiv2::ExifKey(stale));
    if (it != out.end()) out.erase(it);
  }
  // The user comment and the maker note belong to the Exif directory, as
  // UNDEFINED data (the comment with its 8-byte character code), both empty.
  out["Exif.Photo.UserComment"] = std::string();
  out["Exif.Photo.MakerNote"].setValue(Exiv2::Value::create(Exiv2::undefined).get());
  out["Exif.Image.Model"] = cameraModelOf(source);
  // A raw destination was written by this program, whatever wrote its source.
  if (raw) out["Exif.Image.Software"] = std::string(kSoftware);
  // A written picture stands upright at its own size; a raw destination
  // keeps the orientation its writer gave its mosaic.
  if (!raw) {
    out["Exif.Image.Orientation"] = static_cast<uint16_t>(1);
    out["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(destination->pixelWidth());
    out["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(destination->pixelHeight());
  }
}

void ImageMetadata::writeGpsData(const std::string& sourcePath, Exiv2::Image* source,
                                 Exiv2::Image* destination) const {
  if (!source || !destination || sourcePath.empty()) return;
  orxrender::ImageAsset asset(sourcePath, orxrender::kNoNetworkId);
  asset.Parse(kImageParseOptions);
  Exiv2::ExifData& out = destination->exifData();
  if (asset.HasExtraMetadata("gps", orxrender::ExtraMetadata)) {
    const extra_info::MetadataValue& gps = asset.GetExtraMetadata("gps");
    // Latitude, longitude, altitude; a shorter entry counts as all zero.
    double position[3] = {0, 0, 0};
    if (gps.length() >= sizeof position && gps.data()) std::memcpy(position, gps.data(), sizeof position);
    const auto [latitude, longitude, altitude] = position;
    out["Exif.GPSInfo.GPSLatitude"] = DegreesText(latitude);
    out["Exif.GPSInfo.GPSLatitudeRef"] = std::string(latitude > 0 ? "N" : "S");
    out["Exif.GPSInfo.GPSLongitude"] = DegreesText(longitude);
    out["Exif.GPSInfo.GPSLongitudeRef"] = std::string(longitude > 0 ? "E" : "W");
    out["Exif.GPSInfo.GPSAltitude"] = std::to_string(static_cast<int>(std::fabs(altitude) * 10)) + "/10";
    out["Exif.GPSInfo.GPSAltitudeRef"] = std::string(altitude > 0 ? "0" : "1");
    return;
  }
  if (cameraModelOf(source).find('X') != std::string::npos) return;
  for (const char* key : kGpsKeys) {
    std::string value;
    if (readExifValue(key, value, source)) out[key] = value;
  }
}

void ImageMetadata::writePanoramaXmp(Exiv2::Image* image) const {
  if (!image) return;
  const int width = image->pixelWidth();
  const int height = image->pixelHeight();
  const std::string w = std::to_string(std::max(width, height));
  const std::string h = std::to_string(std::min(width, height));
  Exiv2::XmpData& xmp = image->xmpData();
  xmp["Xmp.GPano.UsePanoramaViewer"] = std::string("True");
  xmp["Xmp.GPano.ProjectionType"] = std::string("equirectangular");
  xmp["Xmp.GPano.CroppedAreaImageWidthPixels"] = w;
  xmp["Xmp.GPano.CroppedAreaImageHeightPixels"] = h;
  xmp["Xmp.GPano.FullPanoWidthPixels"] = w;
  xmp["Xmp.GPano.FullPanoHeightPixels"] = h;
  xmp["Xmp.GPano.CroppedAreaLeftPixels"] = std::string("0");
  xmp["Xmp.GPano.CroppedAreaTopPixels"] = std::string("0");
  xmp["Xmp.GPano.InitialViewVerticalFOVDegrees"] = std::string("95");
  xmp["Xmp.GPano.CaptureSoftware"] = cameraModelOf(image);
  xmp["Xmp.GPano.StitchingSoftware"] = std::string(kSoftware);
  xmp["Xmp.GPano.InitialHorizontalFOVDegrees"] = std::string("100");
}

void ImageMetadata::writeBasicExif(Exiv2::Image* image) const {
  if (!image) return;
  Exiv2::ExifData& exif = image->exifData();
  exif["Exif.Image.Make"] = std::string(makerText());
  exif["Exif.Image.Model"] = std::string(kDefaultModel);
  exif["Exif.Image.Software"] = std::string(kSoftware);
  exif["Exif.Image.DateTime"] = ExifTimeNow();
}

bool ImageMetadata::readExifValue(const std::string& key, std::string& out, Exiv2::Image* image) const {
  if (key.empty() || !image) return false;
  try {
    Exiv2::ExifData& exif = image->exifData();
    if (exif.empty()) return false;
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end()) return false;
    out = it->toString();
    return true;
  } catch (const std::exception& e) {
    LLOG(WARNING) << "readExifValue: " << key << ": " << e.what();
    return false;
  }
}

std::vector<std::string> ImageMetadata::readExifValues(const std::string& path,
                                                      const std::vector<std::string>& keys) const {
  std::vector<std::string> out(keys.size());
  const std::unique_ptr<Exiv2::Image> image = OpenImage(path, "readExifValues");
  if (!image) return out;
  for (size_t i = 0; i < keys.size(); ++i) readExifValue(keys[i], out[i], image.get());
  return out;
}

std::string ImageMetadata::cameraModelOf(Exiv2::Image* image) const {
  if (!image) return kDefaultModel;
  try {
    Exiv2::ExifData& exif = image->exifData();
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Model"));
    if (it == exif.end()) return kDefaultModel;
    std::string model = it->toString();
    std::transform(model.begin(), model.end(), model.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (model.find("heron2") != std::string::npos) return kHeron2Model;
    return model;
  } catch (const std::exception& e) {
    LLOG(WARNING) << "cameraModelOf: " << e.what();
    return kDefaultModel;
  }
}

}  // namespace atelier
