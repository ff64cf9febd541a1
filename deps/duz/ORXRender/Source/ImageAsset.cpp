/*
 * Opens a still image and answers questions about it from up to three sources: the inner asset for
 * the trailer, the Exiv2 image, and a small metadata container derived from Exif tags. Parse fills
 * them and records in readOptions_ what was read, which the size getters consult later. It tries
 * the trailer first and goes on to Exif when asked to or when there is no trailer. Lookups
 * generally prefer the trailer, while GetOffset lets the derived container win. Close drops the
 * parsed state but keeps the address and the bytes, so the asset can be parsed again.
 */
#include "Source/ImageAsset.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include "Base/CorvanaCamera.h"
#include "Source/AssetInfoFill.h"
#include "Source/ExtraInfoAsset.h"
#include "Source/LensPredefine.h"
#include "Source/MetadataReadings.h"
#include "Source/OffsetText.h"
#include "Stabilization/RawData.h"
#include "editor2/preview2/ImageLoader.h"
#include "editor2/utils/Exiv2Setup.h"
#include "extra_info/io_source.h"
#include "extra_info/kestrel_v1_serializer.h"
#include "llog/llog.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// Every Exiv2 call is guarded by a catch of std::exception: besides its own
// Exiv2::AnyError, Exiv2 lets the standard library's errors through (a value
// read with no components throws std::out_of_range).

namespace orxrender {

namespace {

constexpr size_t kMakerNoteMinBytes = 9;
constexpr char kMakerNoteMagic[] = "CORVAv1";
// 64 MiB per read keeps the count within the int32_t that Read takes, whatever the file size.
constexpr int32_t kReadChunkBytes = 64 << 20;

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes above 127 are where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string ValueBytes(const Exiv2::Value& value) {
  // copy() writes into a raw buffer without knowing its length, so the string gets its full size
  // first. A negative size counts as zero.
  std::string bytes(static_cast<size_t>(std::max<long>(value.size(), 0)), '\0');
  if (!bytes.empty()) value.copy(reinterpret_cast<Exiv2::byte*>(bytes.data()), Exiv2::littleEndian);
  return bytes;
}

// The numbers of a "_"-separated text, empty pieces skipped, read
// independent of the user's locale until one piece does not start with a
// number.
std::vector<double> NumbersOf(const std::string& text) {
  // "1_2__3" gives 1, 2, 3, while "1_x_3" stops at the x and gives only 1. A piece needs only to
  // start with a number: "1.5a" counts as 1.5.
  std::vector<double> out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('_', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) {
      double v = 0;
      const char* first = text.data() + at;
      const auto r = std::from_chars(first, text.data() + end, v);
      if (r.ec != std::errc() || r.ptr == first) break;
      out.push_back(v);
    }
    // When no separator is left, end is the text's size, so at becomes one more than it and the
    // loop ends.
    at = end + 1;
  }
  return out;
}

}  // namespace

ImageAsset::ImageAsset(const std::string& address, int64_t networkId) : uri_(address), networkId_(networkId) {}

ImageAsset::ImageAsset(const std::vector<uint8_t>& fileBytes) : fileBytes_(fileBytes), networkId_(kNoNetworkId) {}

ImageAsset::~ImageAsset() {
  // An Exiv2 image opened from memory reads the caller's buffer in place, so image_ has to go
  // before the bytes it may point into.
  photoMetadata_.reset();
  extraInfo_.reset();
  image_.reset();
  fileBytes_.clear();
}

void ImageAsset::ReportNoExtraInfo(const char* operation) const {
  if (std::strcmp(operation, "SetExtraMetadata") == 0)
    LLOG(ERROR) << "extraInfoAsset_ is empty, but we try to SetExtraMetadata!!!";
  else
    LLOG(ERROR) << "AssetFile does not contain ExtraInfo!";
}

std::string ImageAsset::GetPath() const { return uri_.text; }

// ---- Parse -------------------------------------------------------------------

std::unique_ptr<ExtraInfoAsset> ImageAsset::MakeExtraInfo() const {
  // Bytes in memory win over the address, so once LoadFileData has filled them the trailer is read
  // from there too. An asset whose parse fails is dropped, which makes a non-null extraInfo_ from
  // here a parsed one.
  auto inner = fileBytes_.empty() ? std::make_unique<ExtraInfoAsset>(uri_.text, networkId_)
                                  : std::make_unique<ExtraInfoAsset>(fileBytes_, true);
  if (!inner->Parse(ExtraMetadata)) return nullptr;
  return inner;
}

bool ImageAsset::Parse(int32_t options) {
  if ((options & ExtraMetadata) && !(readOptions_ & ExtraMetadata)) {
    extraInfo_ = MakeExtraInfo();
    if (!extraInfo_) LLOG(INFO) << "Parse MetadataOption::ExtraMetadata failed. extraInfoAsset_ is empty!";
    // Recorded whether or not a trailer was found.
    readOptions_ |= kTrailerReadOptions;
  }
  // A found trailer is enough unless Exif was asked for, which spares opening the image. Without a
  // trailer Exif is read even when not requested, since an offset may be stored in its tags.
  if (!(options & Exif) && extraInfo_) return true;
  bool exifParsed = false;
  if (!(readOptions_ & Exif)) {
    exifParsed = ParseExif();
    // An image that opens but yields no derived metadata is logged here as well, yet still counts
    // as parsed in the result.
    if (!exifParsed || !photoMetadata_) LLOG(INFO) << "Parse MetadataOption::Exif failed.";
  }
  return extraInfo_ || exifParsed;
}

bool ImageAsset::ParseExif() {
  cor::InitExiv2();
  // Exiv2 would fetch an http(s) address with a client of its own, without
  // the size and time limits: the bytes come through LoadFileData instead.
  if (fileBytes_.empty() && (uri_.scheme == "http" || uri_.scheme == "https") && !LoadFileData()) {
    LLOG(WARNING) << "image open failed... " << "cannot fetch " << uri_.text;
    return false;
  }
  // Opening and reading share one try block: if either throws, image_ is reset, so the getters
  // that test it never work on a half-read image. With neither bytes nor a path, opened stays null
  // and the parse fails without an exception.
  try {
    Exiv2::Image::AutoPtr opened;
    if (!fileBytes_.empty())
      opened = Exiv2::ImageFactory::open(fileBytes_.data(), static_cast<long>(fileBytes_.size()));
    else if (!GetPath().empty())
      opened = Exiv2::ImageFactory::open(GetPath());
    image_.reset(opened.release());
    if (!image_) return false;
    image_->readMetadata();
  } catch (const std::exception& e) {
    LLOG(WARNING) << "image open failed... " << e.what();
    image_.reset();
    return false;
  }
  // Set only after readMetadata succeeded, because GetWidth and GetHeight take these bits as leave
  // to use the Exiv2 sizes.
  readOptions_ |= Exif | Xmp;
  if (!photoMetadata_) DeriveFromExif();
  return true;
}

void ImageAsset::DeriveFromExif() {
  try {
    // The sources are tried in this order and the first that matches ends the search. An exception
    // in any of them is logged and does not fail the parse, as the image itself was read.
    if (!FromModelTag() && !FromMakerNote()) FromRawMakerNote();
  } catch (const std::exception& e) {
    LLOG(WARNING) << "image open failed... " << e.what();
  }
  if (photoMetadata_ && photoMetadata_->Contains("offset"))
    camera_ = ZedeVazurozaRer::Func::ResolveCorvaCamera(ReadText(photoMetadata_->Get("offset")));
}

// The model tag can hold an offset as plain text or in Base64 form. An ordinary model name matches
// neither, so the result is false and the maker notes get their turn.
bool ImageAsset::FromModelTag() {
  Exiv2::ExifData& exif = image_->exifData();
  const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Model"));
  if (it == exif.end()) return false;
  const std::string text = it->toString();
  extra_info::LegacyOffset offset;
  if (extra_info::IsLegacyOffset(text)) {
    photoMetadata_ = std::make_unique<extra_info::MetadataContainer>(nullptr);
    photoMetadata_->Set("offset", extra_info::MetadataValue(text));
    return true;
  }
  if (extra_info::ParseBase64LegacyOffset(text, offset)) {
    photoMetadata_ = std::make_unique<extra_info::MetadataContainer>(nullptr);
    // The decoded offset is formatted back to text, so later readers find the same kind of value
    // under "offset" as in the plain case.
    photoMetadata_->Set("offset", extra_info::MetadataValue(extra_info::FormatLegacyOffset(offset, 3)));
    camera_ = &kTernCamera;
    return true;
  }
  return false;
}

bool ImageAsset::FromMakerNote() {
  Exiv2::ExifData& exif = image_->exifData();
  const auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote"));
  if (it == exif.end() || static_cast<size_t>(std::max<long>(it->size(), 0)) < kMakerNoteMinBytes) return false;
  const std::string bytes = ValueBytes(it->value());
  // The seven characters of the marker, without the terminating zero, may stand anywhere in the
  // note. Notes lacking them are left for the next source.
  if (bytes.find(std::string(kMakerNoteMagic, 7)) == std::string::npos) return false;
  photoMetadata_ =
      std::make_unique<extra_info::MetadataContainer>(std::make_shared<extra_info::KestrelV1PhotoSerializer>());
  photoMetadata_->Deserialize(bytes);
  camera_ = &kKestrelCamera;
  return true;
}

// Expects an offset, a blank, then "_"-separated numbers. The part after the blank is optional in
// effect: "<offset> 1_2_3_4_5_6" stores an offset and a gyro sample, while five numbers store the
// offset alone and still return true.
bool ImageAsset::FromRawMakerNote() {
  Exiv2::ExifData& exif = image_->exifData();
  const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.0x927c"));
  if (it == exif.end() || it->size() <= 0) return false;
  const std::string text = ValueBytes(it->value());
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return false;
  const std::string offset = text.substr(0, blank);
  if (!extra_info::IsLegacyOffset(offset)) return false;
  photoMetadata_ = std::make_unique<extra_info::MetadataContainer>(nullptr);
  photoMetadata_->Set("offset", extra_info::MetadataValue(offset));
  const std::vector<double> numbers = NumbersOf(text.substr(blank + 1));
  // Exactly six numbers (a seventh piece that is no number ends the list).
  if (numbers.size() == 6) {
    RawGyroItem sample;
    std::copy(numbers.begin(), numbers.end(), sample.values);
    photoMetadata_->Set("gyro", extra_info::MetadataValue(&sample, sizeof(sample)));
  }
  return true;
}

// ---- Exif and XMP ------------------------------------------------------------

std::string ImageAsset::GetExifString(const std::string& key) {
  if (!image_) return std::string();
  try {
    // A key that Exiv2 cannot parse throws, and the caller gets empty text instead.
    return image_->exifData()[key].toString();
  } catch (const std::exception&) {
    return std::string();
  }
}

std::string ImageAsset::GetXmpString(const std::string& key) {
  if (!image_) return std::string();
  try {
    return image_->xmpData()[key].toString();
  } catch (const std::exception&) {
    return std::string();
  }
}

bool ImageAsset::QuarterTurned() const {
  if (!image_) return false;
  try {
    Exiv2::ExifData& exif = image_->exifData();
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == exif.end()) return false;
    const long orientation = it->toLong();
    return orientation == 6 || orientation == 8;
  } catch (const std::exception&) {
    return false;
  }
}

int32_t ImageAsset::GetWidth() const {
  // Until Exif has been read, or when the image could not be opened, the size comes from the
  // trailer, or is 0 without one.
  if (!(readOptions_ & Exif) || !image_) return extraInfo_ ? extraInfo_->GetWidth() : 0;
  // A picture stored as 4000 x 3000 with orientation 6 reports width 3000, and GetHeight makes the
  // matching swap to 4000.
  return QuarterTurned() ? image_->pixelHeight() : image_->pixelWidth();
}

int32_t ImageAsset::GetHeight() const {
  if (!(readOptions_ & Exif) || !image_) return extraInfo_ ? extraInfo_->GetHeight() : 0;
  return QuarterTurned() ? image_->pixelWidth() : image_->pixelHeight();
}

// The options choose which stores are searched, in the order Exif, XMP, trailer. Key constructors
// throw on names that are not in Exiv2's form, such as "offset"; the empty catches let the search
// go on to the next store. The derived container is asked only when there is no trailer.
bool ImageAsset::HasExtraMetadata(const std::string& key, int32_t options) const {
  if ((options & Exif) && image_) {
    try {
      Exiv2::ExifData& exif = image_->exifData();
      if (exif.findKey(Exiv2::ExifKey(key)) != exif.end()) return true;
    } catch (const std::exception&) {
    }
  }
  if ((options & Xmp) && image_) {
    try {
      Exiv2::XmpData& xmp = image_->xmpData();
      if (xmp.findKey(Exiv2::XmpKey(key)) != xmp.end()) return true;
    } catch (const std::exception&) {
    }
  }
  if (!(options & ExtraMetadata)) return false;
  if (extraInfo_) return extraInfo_->HasExtraMetadata(key, options);
  return photoMetadata_ && photoMetadata_->Contains(key);
}

// As in the lookup, a key that one store cannot parse must not keep the others from being tried.
void ImageAsset::RemoveExtraMetadata(const std::string& key, int32_t options) {
  if ((options & Exif) && image_) {
    try {
      Exiv2::ExifData& exif = image_->exifData();
      const auto it = exif.findKey(Exiv2::ExifKey(key));
      if (it != exif.end()) exif.erase(it);
    } catch (const std::exception&) {
    }
  }
  if ((options & Xmp) && image_) {
    try {
      Exiv2::XmpData& xmp = image_->xmpData();
      const auto it = xmp.findKey(Exiv2::XmpKey(key));
      if (it != xmp.end()) xmp.erase(it);
    } catch (const std::exception&) {
    }
  }
  if ((options & ExtraMetadata) && extraInfo_) extraInfo_->RemoveExtraMetadata(key, options);
}

const extra_info::MetadataValue& ImageAsset::GetExtraMetadata(const std::string& key) const {
  // The result is a reference, so a missing value needs an object that outlives the call.
  static const extra_info::MetadataValue kEmpty;
  // With a trailer its answer is final: a key it lacks is not looked up in the derived container.
  if (extraInfo_) return extraInfo_->GetExtraMetadata(key);
  if (photoMetadata_ && photoMetadata_->Contains(key)) return photoMetadata_->Get(key);
  return kEmpty;
}

// ---- Camera facts ------------------------------------------------------------

bool ImageAsset::GetAssetInfo(AssetInfo& info) const {
  // The inner asset may be null here; the helpers are handed the pointer as it is.
  FillCameraAssetInfo(*this, extraInfo_.get(), info);
  FillLensAssetInfo(*this, extraInfo_.get(), info);
  FillGyroAssetInfo(*this, info);
  return true;
}

void ImageAsset::Close() {
  // Clearing the bits makes the next Parse read both sources again, and the null container lets
  // the Exif derivation run anew.
  readOptions_ = 0;
  image_.reset();
  extraInfo_.reset();
  photoMetadata_.reset();
}

void ImageAsset::Save() {
  if (extraInfo_) extraInfo_->Save();
  if (!exifModified_ && !xmpModified_) return;
  if (image_) {
    try {
      image_->writeMetadata();
    } catch (const std::exception& e) {
      LLOG(ERROR) << "failed write exif/xmp meta: " << e.what();
    }
  }
  exifModified_ = xmpModified_ = false;
  extraInfo_ = MakeExtraInfo();
}

void ImageAsset::CreateExtraInfo(int32_t version) {
  // The address decides here, unlike in MakeExtraInfo: an asset opened by path works on its file
  // even after LoadFileData has filled the bytes. An existing inner asset is replaced.
  auto inner = uri_.text.empty() ? std::make_unique<ExtraInfoAsset>(fileBytes_, false)
                                 : std::make_unique<ExtraInfoAsset>(uri_.text, networkId_);
  extraInfo_ = std::move(inner);
  extraInfo_->CreateExtraInfoAndParse(version);
  readOptions_ |= kTrailerReadOptions;
}

ExtraInfoAsset* ImageAsset::GetExtraInfoAsset() { return extraInfo_.get(); }
const ExtraInfoAsset* ImageAsset::GetExtraInfoAsset() const { return extraInfo_.get(); }

std::string ImageAsset::GetOffset() const {
  std::string text;
  if (extraInfo_) text = extraInfo_->GetOffset();
  // The derived container overrides the trailer's offset when it has one. Whichever text was
  // chosen is checked, and an invalid one is logged and returned as empty, so callers can test for
  // empty alone.
  if (photoMetadata_ && photoMetadata_->Contains("offset")) text = ReadText(photoMetadata_->Get("offset"));
  if (ZedeVazurozaRer::Func::OffsetIsValid(text)) return text;
  LLOG(ERROR) << "Offset is invalid. offset:" << text;
  return std::string();
}

bool ImageAsset::IsCameraNativeFile() const {
  // Lowercasing first makes "A.JPG" match as well. The extension alone settles ".corp", but a
  // ".jpg" also needs a valid offset; anything else depends on a camera found through Exif.
  const std::string path = Lower(uri_.path);
  if (EndsWith(path, ".corp")) return true;
  if (EndsWith(path, ".jpg") && !GetOffset().empty()) return true;
  return camera_ != nullptr;
}

bool ImageAsset::IsEquirectangular() const {
  // Camera files are ruled out first, so a projection tag in one of them has no effect.
  if (IsCameraNativeFile() || !image_) return false;
  try {
    Exiv2::XmpData& xmp = image_->xmpData();
    const auto it = xmp.findKey(Exiv2::XmpKey("Xmp.GPano.ProjectionType"));
    return it != xmp.end() && it->toString() == "equirectangular";
  } catch (const std::exception&) {
    return false;
  }
}

bool ImageAsset::IsZephyr180Mode() const {
  // The presence test comes first so that a missing key is not read as a number.
  return HasExtraMetadata("zephyr_status_mode", ExtraMetadata) &&
         ReadInt32(GetExtraMetadata("zephyr_status_mode")) == 1;
}

bool ImageAsset::IsBulletTime() const { return false; }
bool ImageAsset::IsStaticTimelapse() const { return false; }
bool ImageAsset::IsTimelapse() const { return false; }

bool ImageAsset::IsPlaneContent() const {
  // A tagged panorama is never plane. Next the trailer decides, and with no trailer a picture
  // counts as plane exactly when it has no valid offset.
  if (IsEquirectangular()) return false;
  if (extraInfo_) return extraInfo_->IsPlaneContent();
  return GetOffset().empty();
}

const CorvanaCamera* ImageAsset::GetCamera() const {
  // The trailer's camera comes before the one derived from Exif, which serves when the trailer is
  // absent or names none.
  if (extraInfo_ && extraInfo_->GetCamera()) return extraInfo_->GetCamera();
  return camera_;
}

bool ImageAsset::IsVideo() const { return false; }

// ---- File bytes --------------------------------------------------------------

bool ImageAsset::LoadFileData() {
  // Loaded bytes are kept as they are, which also leaves the buffer in place for an image_ opened
  // over it.
  if (!fileBytes_.empty()) return true;
  if (uri_.scheme == "http" || uri_.scheme == "https") {
    // The server's answer is outside input: one GET within the image limits
    // (a declared body beyond the cap is refused before anything is kept).
    std::string body;
    if (std::shared_ptr<cor::Error> error = cor::FetchHttp(uri_.text, cor::ImageLoadLimits{}, &body)) {
      LLOG(WARNING) << "load file data failed: " << *error;
      return false;
    }
    fileBytes_.assign(body.begin(), body.end());
    // An empty body counts as a failure, like an empty file below.
    return !fileBytes_.empty();
  }
  extra_info::FileSource source(uri_.path);
  int64_t size = 0;
  if (source.Open(size) != 0 || size <= 0) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  // A 150 MiB file is read in pieces of 64, 64 and 22 MiB, each at its own position.
  for (int64_t at = 0; at < size;) {
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(size - at, kReadChunkBytes));
    if (source.Read(bytes.data() + at, count, at) != 0) return false;
    at += count;
  }
  // Moved in only when all pieces have arrived, so a failed read leaves fileBytes_ empty and a
  // later call can try again.
  fileBytes_ = std::move(bytes);
  return true;
}

}  // namespace orxrender
