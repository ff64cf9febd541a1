/*
 * Writes a list of assets as an FCPXML 1.8 document. Tag objects are filled from the assets first,
 * and each tag's toElement then turns its plain values into a new element made by, and owned by,
 * the XML document. Tags point at one another through ids of the form "r" plus a number, so an id
 * has to be final before any element that names it is built. Sizes, rates and durations come from
 * the asset, its information record and, for the colour space, the media file itself.
 */
#include "utilities/fcpxml_generator.h"

#include <QFileInfo>
#include <QUrl>
#include <QUuid>
#include <av_toolbox/media_asset.h>
#include <tinyxml2.h>

#include <tuple>
#include <utility>

extern "C" {
#include <libavutil/rational.h>
}

#include "Source/Asset.h"
#include "Source/AssetInfo.h"
#include "Source/VideoAsset.h"
#include "llog/llog.h"
#include "utilities/path_resolver.h"

namespace atelier {

namespace {

// av_d2q applies this limit to the numerator as well as the denominator. It leaves room for the
// NTSC rates: 29.97003 becomes 30000/1001.
constexpr int kLargestDenominator = 120000;

// A local path as a file URL with everything but the path's slashes
// percent-encoded.
std::string FileUrl(const QString& path) {
  return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toStdString();
}

AVRational Rational(double value) { return av_d2q(value, kLargestDenominator); }

// Null when the asset is not a video; callers then use zero for the rate or length.
const orxrender::VideoAsset* VideoOf(const orxrender::Asset& asset) {
  return dynamic_cast<const orxrender::VideoAsset*>(&asset);
}

// Id128 gives 32 hexadecimal digits without braces or hyphens. Each call makes a new value, so
// exporting the same asset twice gives different uids.
std::string NewUid(bool upper) {
  const QString hex = QUuid::createUuid().toString(QUuid::Id128);
  return (upper ? hex.toUpper() : hex).toStdString();
}

// The colour description of the file's video stream is BT.709.
bool IsRec709(const std::string& path) {
  cor::MediaAsset media(path);
  // Load returns a true value on failure. A file that cannot be loaded counts as not BT.709, and
  // the format keeps its default colour space.
  if (media.Load(orxrender::kNoNetworkId)) return false;
  const auto tracks = media.GetTracksWithMediaType(AVMEDIA_TYPE_VIDEO);
  return !tracks.empty() && tracks.front()->codecpar && tracks.front()->codecpar->color_space == AVCOL_SPC_BT709;
}

// The display size of the asset's information record, else its video size.
std::pair<int, int> DisplaySizeOf(const orxrender::Asset& asset) {
  orxrender::AssetInfo info;
  // Width and height are taken from the record only as a pair; if one is missing, both come from
  // the asset.
  if (asset.GetAssetInfo(info) && info.resolutionSize.width && info.resolutionSize.height)
    return {*info.resolutionSize.width, *info.resolutionSize.height};
  return {asset.GetWidth(), asset.GetHeight()};
}

}  // namespace

FcpxmlEffectTag::FcpxmlEffectTag() {
  const QString moef = util::PathResolver::getMotionEffectsFolder() +
                       "/Corvana/Corvana Stabilizer/Corvana Stabilizer.moef";
  uid = src = FileUrl(moef);
}

tinyxml2::XMLElement* FcpxmlEffectTag::toElement(tinyxml2::XMLDocument& doc) const {
  tinyxml2::XMLElement* e = doc.NewElement("effect");
  e->SetAttribute("id", id.c_str());
  e->SetAttribute("name", name.c_str());
  e->SetAttribute("uid", uid.c_str());
  e->SetAttribute("src", src.c_str());
  return e;
}

FcpxmlFormatTag::FcpxmlFormatTag(int number, const orxrender::Asset& asset)
    : id("r" + std::to_string(number)), width(asset.GetWidth()), height(asset.GetHeight()) {
  const auto* video = VideoOf(asset);
  const AVRational rate = Rational(video ? video->GetFrameRate() : 0.0);
  // A frame's duration is the reciprocal of the rate, so the denominator goes first: 30000/1001
  // frames a second gives "1001/30000s".
  frameDuration = std::to_string(rate.den) + "/" + std::to_string(rate.num) + "s";
  if (IsRec709(asset.GetPath())) colorSpace = "1-1-1 (Rec. 709)";
  // Only an asset with an offset and an exact 2:1 picture is marked as a panorama: 5760 × 2880 is,
  // 5760 × 2878 is not.
  if (!asset.GetOffset().empty() && width == 2 * height) {
    projection = "equirectangular";
    stereoscopic = "mono";
  }
}

tinyxml2::XMLElement* FcpxmlFormatTag::toElement(tinyxml2::XMLDocument& doc) const {
  tinyxml2::XMLElement* e = doc.NewElement("format");
  e->SetAttribute("id", id.c_str());
  e->SetAttribute("frameDuration", frameDuration.c_str());
  e->SetAttribute("width", width);
  e->SetAttribute("height", height);
  e->SetAttribute("colorSpace", colorSpace.c_str());
  // The projection also decides whether stereoscopic is written; the constructor sets both or
  // neither.
  if (!projection.empty()) {
    e->SetAttribute("projection", projection.c_str());
    e->SetAttribute("stereoscopic", stereoscopic.c_str());
  }
  return e;
}

FcpxmlAssetTag::FcpxmlAssetTag(int number, const orxrender::Asset& asset, std::shared_ptr<FcpxmlFormatTag> format)
    : id("r" + std::to_string(number)), uid(NewUid(true)), sourcePath(asset.GetPath()), format(std::move(format)) {
  const QString path = QString::fromStdString(sourcePath);
  // baseName stops at the first dot, so "walk.take2.mp4" is named "walk". The clip's gyro file
  // name is built from this name.
  name = QFileInfo(path).baseName().toStdString();
  // For "a.corv" the URL points to "a.corv.mp4" beside it, while sourcePath keeps the ".corv" path
  // for the stabilizer's filePath parameter. The suffix test is case-sensitive.
  src = FileUrl(path.endsWith(".corv") ? path + ".mp4" : path);
  const auto* video = VideoOf(asset);
  const AVRational length = Rational(video ? video->GetDuration() : 0.0);
  // Unlike the frame duration, this is the fraction as it stands: 12.5 seconds gives "25/2s".
  duration = std::to_string(length.num) + "/" + std::to_string(length.den) + "s";
  if (video) {
    hasVideo = video->HasVideoTrack();
    hasAudio = video->HasAudioTrack();
    audioChannels = video->GetAudioChannels();
    audioRate = video->GetAudioSampleRate();
  }
}

tinyxml2::XMLElement* FcpxmlAssetTag::toElement(tinyxml2::XMLDocument& doc) const {
  tinyxml2::XMLElement* e = doc.NewElement("asset");
  e->SetAttribute("id", id.c_str());
  e->SetAttribute("name", name.c_str());
  e->SetAttribute("uid", uid.c_str());
  e->SetAttribute("src", src.c_str());
  e->SetAttribute("start", start.c_str());
  e->SetAttribute("duration", duration.c_str());
  e->SetAttribute("hasVideo", hasVideo ? 1 : 0);
  e->SetAttribute("format", format ? format->id.c_str() : "");
  // The audio attributes appear only when there is an audio track, whereas hasVideo is written as
  // 0 or 1 in either case.
  if (hasAudio) {
    e->SetAttribute("hasAudio", 1);
    e->SetAttribute("audioSources", audioSources);
    e->SetAttribute("audioChannels", audioChannels);
    e->SetAttribute("audioRate", static_cast<int64_t>(audioRate));
  }
  return e;
}

// The asset must be set, as it is read without a check; format and effect may be null. The filter
// is added only with both the flag and an effect, and its ref must equal the id of the effect
// element in the resources.
tinyxml2::XMLElement* FcpxmlAssetClipTag::toElement(tinyxml2::XMLDocument& doc) const {
  tinyxml2::XMLElement* e = doc.NewElement("asset-clip");
  e->SetAttribute("name", asset->name.c_str());
  e->SetAttribute("ref", asset->id.c_str());
  e->SetAttribute("duration", asset->duration.c_str());
  e->SetAttribute("audioRole", "dialogue");
  e->SetAttribute("format", format ? format->id.c_str() : "");
  e->SetAttribute("tcFormat", "NDF");
  if (addStabilizer && effect) {
    tinyxml2::XMLElement* filter = doc.NewElement("filter-video");
    filter->SetAttribute("ref", effect->id.c_str());
    filter->SetAttribute("name", effect->name.c_str());
    const std::string gyro =
        (util::PathResolver::getFCPXCachePath() + QString::fromStdString(asset->name) + ".mp4.gyro").toStdString();
    const std::pair<const char*, const char*> params[] = {{"filePath", "9999/10003/10007/3/10010/1"},
                                                          {"gyroFilePath", "9999/10003/10007/3/10010/4"}};
    for (const auto& [paramName, key] : params) {
      tinyxml2::XMLElement* p = doc.NewElement("param");
      p->SetAttribute("name", paramName);
      p->SetAttribute("key", key);
      // This compares pointers, not text. It works because paramName is bound to the array's own
      // element: the first entry gets the source path, the second the gyro path.
      p->SetAttribute("value", paramName == params[0].first ? asset->sourcePath.c_str() : gyro.c_str());
      filter->InsertEndChild(p);
    }
    e->InsertEndChild(filter);
  }
  return e;
}

FcpxmlMediaTag::FcpxmlMediaTag(int number, std::shared_ptr<FcpxmlAssetClipTag> clip)
    : id("r" + std::to_string(number)),
      name("composite_sequence" + std::to_string(number)),
      uid(NewUid(false)),
      clip(std::move(clip)) {}

// Nests the clip as media, sequence, spine, asset-clip. The clip and its asset must be set; the
// sequence takes the asset's whole duration and the clip's format.
tinyxml2::XMLElement* FcpxmlMediaTag::toElement(tinyxml2::XMLDocument& doc) const {
  tinyxml2::XMLElement* e = doc.NewElement("media");
  e->SetAttribute("id", id.c_str());
  e->SetAttribute("name", name.c_str());
  e->SetAttribute("uid", uid.c_str());
  tinyxml2::XMLElement* sequence = doc.NewElement("sequence");
  sequence->SetAttribute("duration", clip->asset->duration.c_str());
  sequence->SetAttribute("format", clip->format ? clip->format->id.c_str() : "");
  sequence->SetAttribute("tcStart", "0s");
  sequence->SetAttribute("tcFormat", "NDF");
  tinyxml2::XMLElement* spine = doc.NewElement("spine");
  spine->InsertEndChild(clip->toElement(doc));
  sequence->InsertEndChild(spine);
  e->InsertEndChild(sequence);
  return e;
}

// Refers to the media element by id, so it resolves only in a document that also holds the element
// from toElement.
tinyxml2::XMLElement* FcpxmlMediaTag::refClipElement(tinyxml2::XMLDocument& doc) const {
  tinyxml2::XMLElement* e = doc.NewElement("ref-clip");
  e->SetAttribute("name", name.c_str());
  e->SetAttribute("ref", id.c_str());
  e->SetAttribute("duration", clip->asset->duration.c_str());
  e->SetAttribute("useAudioSubroles", 1);
  return e;
}

bool FcpxmlGenerator::shouldAddCompositeSequence(const orxrender::Asset& asset) {
  const int64_t w = asset.GetWidth();
  const int64_t h = asset.GetHeight();
  const auto [displayWidth, displayHeight] = DisplaySizeOf(asset);
  const int64_t dw = displayWidth;
  const int64_t dh = displayHeight;
  LLOG(INFO) << "video width " << w << " video height " << h << " display width " << dw << " display height "
             << dh;
  // Compares the aspect ratios by cross-multiplying, without rounding. 3840 × 2160 shown at 1920 ×
  // 1080 gives 4147200 on both sides, so false; 2880 × 2880 shown at 1920 × 1080 gives 3110400
  // against 5529600, so true.
  return w * dh != h * dw;
}

bool FcpxmlGenerator::generate(const std::vector<std::shared_ptr<orxrender::Asset>>& assets,
                               const QString& outputPath) {
  if (assets.empty() || outputPath.isEmpty()) return false;
  tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
  tinyxml2::XMLDeclaration* declaration = doc.NewDeclaration();
  doc.InsertFirstChild(declaration);
  tinyxml2::XMLUnknown* doctype = doc.NewUnknown("DOCTYPE fcpxml");
  doc.InsertAfterChild(declaration, doctype);
  tinyxml2::XMLElement* fcpxml = doc.NewElement("fcpxml");
  fcpxml->SetAttribute("version", "1.8");
  tinyxml2::XMLElement* resources = doc.NewElement("resources");
  tinyxml2::XMLElement* event = doc.NewElement("event");
  event->SetAttribute("name", "Corvana Footage");

  // One effect element serves all clips, and it is written even when no clip uses it.
  const auto effect = std::make_shared<FcpxmlEffectTag>();
  resources->InsertEndChild(effect->toElement(doc));
  int number = 2;
  for (const auto& asset : assets) {
    if (!asset) continue;
    auto format = std::make_shared<FcpxmlFormatTag>(number, *asset);
    auto assetTag = std::make_shared<FcpxmlAssetTag>(number + 1, *asset, format);
    auto clip = std::make_shared<FcpxmlAssetClipTag>();
    clip->addStabilizer = !asset->IsSteadixOnline();
    if (clip->addStabilizer) clip->effect = effect;
    clip->asset = assetTag;
    if (shouldAddCompositeSequence(*asset)) {
      // The copy keeps the frame duration, colour space and projection; only id and size change.
      // An asset numbered from 2 then takes r2 for its format, r3 for itself and r4 for the
      // display format, and the next starts at r5 instead of r4.
      auto display = std::make_shared<FcpxmlFormatTag>(*format);
      display->id = "r" + std::to_string(number + 2);
      std::tie(display->width, display->height) = DisplaySizeOf(*asset);
      resources->InsertFirstChild(display->toElement(doc));
      clip->format = display;
      number += 3;
    } else {
      clip->format = format;
      number += 2;
    }
    // Inserting at the front puts the clips in the reverse order of the list. In the resources,
    // the format goes in last and so stands before the asset that refers to it.
    event->InsertFirstChild(clip->toElement(doc));
    resources->InsertFirstChild(assetTag->toElement(doc));
    resources->InsertFirstChild(format->toElement(doc));
  }
  fcpxml->InsertEndChild(resources);
  // InsertAfterChild works only if resources is already a child of fcpxml, so the line above must
  // come first.
  fcpxml->InsertAfterChild(resources, event);
  doc.InsertAfterChild(doctype, fcpxml);
  return doc.SaveFile(outputPath.toStdString().c_str(), false) == tinyxml2::XML_SUCCESS;
}

}  // namespace atelier
