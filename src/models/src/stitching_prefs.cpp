/*
 * Holds the stitching, rendering and audio choices of one clip, derives their first values from
 * the file's metadata and moves them to and from project XML through attribute tables. The dewarp
 * type, play-rate track and play-rate policy are separate objects owned through shared pointers.
 * This object observes its track and turns the track's notices into change kinds for its own
 * listeners. Listener registration and delivery share one recursive mutex, which does not cover
 * the preference fields.
 */
#include "models/stitching_prefs.h"

#include <QDomElement>
#include <algorithm>

#include "llog/llog.h"
#include "Base/CorvanaCamera.h"
#include "meta_data/metadata_cache.h"
#include "meta_data/video_meta_data.h"
#include "project/rendering/time_scale_creators.h"
#include "models/xml_fields.h"

namespace atelier {

namespace {

using F = xml::Field<StitchingPrefs>;
using P = StitchingPrefs;

// The attribute tables; every absent attribute resets its field.
const std::initializer_list<F> kPreference = {{"favourite", &P::favourite, "0", true}};
// The accessory default of 100 is the same value applyFileDefaults uses for a kind still to be
// detected.
const std::initializer_list<F> kRendering = {
    {"stabilization", &P::stabilization, "0", true}, {"directional_lock", &P::directional_lock, "0", true},
    {"stab_type", &P::stab_type, "0", true},         {"accessory", &P::accessory, "100", true},
    {"projection", &P::projection, "64", true},      {"ai_raw", &P::ai_raw, "0", true},
    {"motion_blur", &P::motion_blur, "0", true}};
const std::initializer_list<F> kAudio = {{"denoise_type", &P::denoise_type, "0", true},
                                         {"volume", &P::volume, "0.5", true}};
const std::initializer_list<F> kCalibration = {{"offset", &P::offset, "", true}};
const std::initializer_list<F> kStitching = {
    {"dynamic_stitching", &P::dynamic_stitching, "1", true}, {"image_fusion", &P::image_fusion, "1", true},
    {"skykit", &P::skykit, "0", true},                       {"color_enhancement", &P::color_enhancement, "0", true},
    {"is_selfie", &P::is_selfie, "0", true},                 {"under_water_correction", &P::under_water_correction, "0", true}};


}  // namespace

StitchingPrefs::StitchingPrefs() : dewarp_(makeNormalDewarpType()) {}

// The dewarp type, the policy and the track are cloned, so changing them in the copy leaves the
// source as it was. Listeners are not carried over: whoever wants notices from the copy registers
// with it.
StitchingPrefs::StitchingPrefs(const StitchingPrefs& other)
    : Serializable(),
      Observer(),
      ai_raw(other.ai_raw),
      stabilization(other.stabilization),
      directional_lock(other.directional_lock),
      dynamic_stitching(other.dynamic_stitching),
      image_fusion(other.image_fusion),
      skykit(other.skykit),
      is_selfie(other.is_selfie),
      offset(other.offset),
      motion_blur(other.motion_blur),
      projection(other.projection),
      accessory(other.accessory),
      denoise_type(other.denoise_type),
      stab_type(other.stab_type),
      dewarp_(other.dewarp_ ? other.dewarp_->clone() : nullptr),
      play_rate_policy_(other.play_rate_policy_ ? other.play_rate_policy_->clone() : nullptr) {
  // Goes through the setter so that the copy observes its own clone; a plain member copy would
  // leave it without notices.
  if (other.play_rate_track_) setPlayRateTrack(other.play_rate_track_->clone());
}

StitchingPrefs::~StitchingPrefs() {
  // The track is shared and may outlive this object, so it must not keep a pointer to a destroyed
  // observer.
  if (play_rate_track_) play_rate_track_->removeObserver(this);
}

void StitchingPrefs::setPlayRateTrack(std::shared_ptr<play_rate::SrcTimePlayRateTrack> track) {
  // The old track is left before it is replaced, otherwise it would go on reporting here. Passing
  // null just detaches. Nothing is announced to listeners, so callers notify when the change
  // matters.
  if (play_rate_track_) play_rate_track_->removeObserver(this);
  play_rate_track_ = std::move(track);
  if (play_rate_track_) play_rate_track_->addObserver(this);
}

// The order of the steps counts: stabilization is settled before the directional lock that depends
// on it, and the track is set before the motion blur test dereferences it. An empty path changes
// nothing.
void StitchingPrefs::applyFileDefaults(const QString& path) {
  if (path.isEmpty()) return;
  const std::shared_ptr<CorvaMetaData> metadata = MetadataCache::instance().getMetadata(path, true);
  // Metadata can switch stabilization on but not off, so a value that was already true stays and
  // can still turn on the directional lock below.
  if (metadata->HasStabilizer()) stabilization = true;
  if (stabilization && metadata->GetCamera() == &orxrender::kZephyrCamera && metadata->IsVideo())
    directional_lock = true;
  // The protection-case kind of the calibration offset: 4 diving case above
  // water, 3 under water, 2 waterproof case; otherwise still to be detected.
  switch (metadata->GetFileAccessoryCode()) {
    case 4: accessory = 2; break;
    case 3: accessory = 3; break;
    case 2: accessory = 1; break;
    default: accessory = 100; break;
  }
  if (metadata->GetMediaType() && metadata->GetMediaType()->GetCode() == 0) projection = 1;
  initPlayRateTrack(*metadata);
  choosePlayRatePolicy(*metadata);
  initDewarpType(*metadata);
  // The track is not null here, because each way through initPlayRateTrack sets one. A mode 9
  // video without highlights leaves motion_blur as it was.
  if (metadata->IsVideo() && metadata->GetRecordingMode() == 9 && !play_rate_track_->items().empty())
    motion_blur = true;
  ai_raw = metadata->SupportsClearix();
}

void StitchingPrefs::initDewarpType(const CorvaMetaData& metadata) {
  std::shared_ptr<DewarpType> holder =
      metadata.IsCroppedWideAngleVideo() ? makePovDewarpType() : makeNormalDewarpType();
  // The type is set on the holder before it is handed over, so setDewarpType receives it with the
  // file's field of view in place.
  holder->setType(metadata.GetFovType());
  setDewarpType(std::move(holder));
}

void StitchingPrefs::initPlayRateTrack(const CorvaMetaData& metadata) {
  // A Pacewarp recording: its highlights over the whole clip.
  if (metadata.IsVideo() && metadata.GetRecordingMode() == 9) {
    // A mode 9 file whose metadata is not a VideoMetaData falls through to the ordinary track
    // below.
    if (const auto* video = dynamic_cast<const VideoMetaData*>(&metadata)) {
      PlayRateTrackCreator creator;
      try {
        video->ApplyAnchorPlayRate(creator, {0, metadata.GetDurationMs()});
        setPlayRateTrack(creator.track());
      } catch (const std::invalid_argument& e) {
        // Highlights that overlap come from the file: no speed ramps.
        LLOG(ERROR) << "the highlights of " << video->GetPath() << " overlap: " << e.what();
        // A fresh empty track replaces whatever the creator had gathered before the overlap was
        // found, so no partial set of ramps is used.
        setPlayRateTrack(std::make_shared<play_rate::SrcTimePlayRateTrack>());
      }
      // Sent for the empty track too, since the previous rates are gone in either case.
      notify(kPlayRateChanged);
      return;
    }
  }
  auto track = std::make_shared<play_rate::SrcTimePlayRateTrack>();
  const bool bulletTime = metadata.IsVideo() && metadata.IsBulletTime();
  // Bullet time is one item over the whole clip: a clip of 8000 ms gets the range 0 to 8000 at
  // quarter rate. The item is added before this object observes the track, so the notice is sent
  // by hand at the end.
  if (bulletTime) track->addItem({0, metadata.GetDurationMs()}, play_rate::quarterRate());
  setPlayRateTrack(std::move(track));
  if (bulletTime) notify(kPlayRateChanged);
}

// The first matching test wins, so the order is part of the rule. Bullet time comes before the
// video test, and modes 8 and 2 come before the frame rate: mode 8 at 240 fps gets the no-low-rate
// policy, while another mode at 240 gets the high one. 120 fps gives the middle policy and exactly
// 60 the low one.
void StitchingPrefs::choosePlayRatePolicy(const CorvaMetaData& metadata) {
  const int32_t mode = metadata.GetRecordingMode();
  const float fps = metadata.GetFrameRate();
  if (metadata.IsBulletTime())
    play_rate_policy_ = std::make_shared<play_rate::BulletVideoPlayRate>();
  else if (!metadata.IsVideo())
    play_rate_policy_ = std::make_shared<play_rate::UnsupportedVideoPlayRate>();
  else if (mode == 8 || mode == 2)
    play_rate_policy_ = std::make_shared<play_rate::NoLowRateVideoPlayRate>();
  else if (fps > 199.0f)
    play_rate_policy_ = std::make_shared<play_rate::HighFpsVideoPlayRate>();
  else if (fps > 60.0f)
    play_rate_policy_ = std::make_shared<play_rate::MiddleFpsVideoPlayRate>();
  else
    play_rate_policy_ = std::make_shared<play_rate::LowFpsVideoPlayRate>();
}

// The current value and values the dewarp type does not support are dropped silently, so a notice
// means the type was really set to another value.
void StitchingPrefs::selectItem(int dewarpValue) {
  if (!dewarp_ || dewarp_->type() == dewarpValue) return;
  const auto supported = dewarp_->supportedTypes();
  if (std::find(supported.begin(), supported.end(), dewarpValue) == supported.end()) return;
  dewarp_->setType(dewarpValue);
  notify(kDewarpChanged);
}

void StitchingPrefs::setBlendAngle(double angle) {
  blend_angle_ = angle;
  notify(kBlendAngleChanged);
}

// Listeners are told apart by the type of the callable they hold, not by its captured values. Two
// closures made by the same lambda expression therefore count as one, and the second is not added.
void StitchingPrefs::addListener(const Listener& listener) {
  std::lock_guard<std::recursive_mutex> lock(listeners_mutex_);
  for (const Listener& l : listeners_)
    if (l.target_type() == listener.target_type()) return;
  listeners_.push_back(listener);
}

// Matches by callable type as addListener does, so a new closure from the same lambda expression
// removes the one registered earlier.
void StitchingPrefs::removeListener(const Listener& listener) {
  std::lock_guard<std::recursive_mutex> lock(listeners_mutex_);
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [&](const Listener& l) { return l.target_type() == listener.target_type(); }),
                   listeners_.end());
}

void StitchingPrefs::removeAllListeners() {
  std::lock_guard<std::recursive_mutex> lock(listeners_mutex_);
  listeners_.clear();
}

size_t StitchingPrefs::listenerCount() const {
  std::lock_guard<std::recursive_mutex> lock(listeners_mutex_);
  return listeners_.size();
}

void StitchingPrefs::notify(int kind) {
  std::lock_guard<std::recursive_mutex> lock(listeners_mutex_);
  // The loop runs over a copy so that a listener may add or remove listeners during the call,
  // which the recursive mutex allows on the same thread. One removed during a round is still
  // called in that round. Other threads wait until the round ends.
  const std::vector<Listener> snapshot = listeners_;
  for (const Listener& l : snapshot) l(kind);
}

// Called by the observed track. A selection is not passed on; any other notice is reported as a
// changed play rate.
void StitchingPrefs::update(const std::string& notice, int64_t) {
  if (notice == "select_item") return;
  notify(kPlayRateChanged);
}

// Builds preference with rendering, audio and optimization beneath it, the last holding
// calibration and stitching. deserialize looks for these same tags, so a renamed element must
// change in both places.
void StitchingPrefs::serialize(QDomDocument& document, QDomNode& parent) const {
  if (parent.isNull()) return;
  QDomElement preference = document.createElement(QStringLiteral("preference"));
  xml::writeFields(preference, *this, kPreference);
  QDomElement rendering = document.createElement(QStringLiteral("rendering"));
  xml::writeFields(rendering, *this, kRendering);
  if (dewarp_) rendering.setAttribute(QStringLiteral("dewarp"), dewarp_->type());
  if (play_rate_track_) play_rate_track_->serialize(document, rendering);
  preference.appendChild(rendering);
  QDomElement audio = document.createElement(QStringLiteral("audio"));
  xml::writeFields(audio, *this, kAudio);
  preference.appendChild(audio);
  QDomElement optimization = document.createElement(QStringLiteral("optimization"));
  QDomElement calibration = document.createElement(QStringLiteral("calibration"));
  xml::writeFields(calibration, *this, kCalibration);
  optimization.appendChild(calibration);
  QDomElement stitching = document.createElement(QStringLiteral("stitching"));
  xml::writeFields(stitching, *this, kStitching);
  optimization.appendChild(stitching);
  preference.appendChild(optimization);
  parent.appendChild(preference);
}

bool StitchingPrefs::deserialize(const QDomNode& node) {
  if (node.isNull()) return false;
  const QDomElement element = node.toElement();
  // Read before the test for children, so a childless node still sets the favourite flag although
  // the call returns false.
  xml::readFields(element, *this, kPreference);
  if (element.firstChildElement().isNull()) {
    LLOG(WARNING) << "preference node has no children elements~~";
    return false;
  }
  // Children may come in any order and unknown tags are skipped. A missing element leaves its
  // fields as they were, unlike a missing attribute of an element that is present.
  for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
    const QString tag = child.tagName();
    if (tag == QLatin1String("rendering")) {
      xml::readFields(child, *this, kRendering);
      // The dewarp value: 1 when absent or malformed.
      int32_t dewarp = 1;
      xml::readInt32(child, QStringLiteral("dewarp"), dewarp);
      // Comparing first keeps listeners quiet when the project holds the type already in use.
      if (dewarp_ && dewarp_->type() != dewarp) {
        dewarp_->setType(dewarp);
        notify(kDewarpChanged);
      }
      // Each play_rate element goes to the existing track; without a track the stored rates are
      // skipped.
      for (QDomElement rates = child.firstChildElement(QStringLiteral("play_rate")); !rates.isNull();
           rates = rates.nextSiblingElement(QStringLiteral("play_rate")))
        if (play_rate_track_) play_rate_track_->deserialize(rates);
    } else if (tag == QLatin1String("audio")) {
      xml::readFields(child, *this, kAudio);
    } else if (tag == QLatin1String("optimization")) {
      for (QDomElement part = child.firstChildElement(); !part.isNull(); part = part.nextSiblingElement()) {
        if (part.tagName() == QLatin1String("calibration")) xml::readFields(part, *this, kCalibration);
        if (part.tagName() == QLatin1String("stitching")) xml::readFields(part, *this, kStitching);
      }
    }
  }
  return true;
}

}  // namespace atelier
