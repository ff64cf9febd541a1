// atelier::StitchingPrefs: the per-project choices of how the footage is
// stitched and rendered, and its speed-ramp data; the project file's
// "preference" element ("rendering" with the speed ramps' "play_rate",
// "audio", "optimization" with "calibration" and "stitching").
//
// Listeners (callbacks taking the change kind: 0 the speed ramps changed, 1
// the dewarp type, 2 the blend angle) are told of changes on the thread that
// makes them; they are added, removed and called under one lock.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "models/serializable.h"
#include "models/timeline/play_rate_track.h"
#include "models/timeline/video_play_rate.h"
#include "project/rendering/observation.h"
#include "utilities/presets.h"

namespace atelier {

class CorvaMetaData;

class StitchingPrefs : public Serializable, public Observer {
 public:
  using Listener = std::function<void(int)>;
  enum ChangeKind { kPlayRateChanged = 0, kDewarpChanged = 1, kBlendAngleChanged = 2 };

  StitchingPrefs();
  // Copies the rendering choices, the dewarp holder, the policy and the
  // speed ramps (each through its clone); colour enhancement, favourite,
  // under-water correction, volume and blend angle start at their defaults,
  // and there are no listeners.
  StitchingPrefs(const StitchingPrefs& other);
  StitchingPrefs& operator=(const StitchingPrefs&) = delete;
  ~StitchingPrefs() override;

  void setStabilization(bool on) { stabilization = on; }
  void setDynamicStitching(bool on) { dynamic_stitching = on; }
  void setMotionBlur(bool on) { motion_blur = on; }
  bool motionBlur() const { return motion_blur; }
  void setAccessory(int value) { accessory = value; }
  // With a dewarp holder that offers the value and holds another one:
  // selects it and tells the listeners (kind 1).
  void selectItem(int dewarpValue);
  void setBlendAngle(double angle);
  double blendAngle() const { return blend_angle_; }

  // One registration per callable type.
  void addListener(const Listener& listener);
  void removeListener(const Listener& listener);
  void removeAllListeners();
  size_t listenerCount() const;

  // The speed ramps; the preferences observe the track.
  const std::shared_ptr<play_rate::SrcTimePlayRateTrack>& playRateTrack() const { return play_rate_track_; }
  void setPlayRateTrack(std::shared_ptr<play_rate::SrcTimePlayRateTrack> track);
  const std::shared_ptr<play_rate::VideoPlayRate>& playRatePolicy() const { return play_rate_policy_; }
  void setPlayRatePolicy(std::shared_ptr<play_rate::VideoPlayRate> policy) { play_rate_policy_ = std::move(policy); }
  const std::shared_ptr<DewarpType>& dewarpType() const { return dewarp_; }
  void setDewarpType(std::shared_ptr<DewarpType> holder) { dewarp_ = std::move(holder); }

  // Per-file defaults from the footage file's camera metadata; nothing for
  // an empty path.
  void applyFileDefaults(const QString& path);
  // An empty speed-ramp track (a bullet-time video: one quarter-rate item
  // over the whole clip, and the listeners hear kind 0), observed by us.
  void initPlayRateTrack(const CorvaMetaData& metadata);
  // The rates the clip may use: bullet, unsupported (no speed ramps),
  // no-low-rate (recording modes 2 and 8), then by frame rate: above 199
  // high, above 60 middle, else low.
  void choosePlayRatePolicy(const CorvaMetaData& metadata);
  // The dewarp holder (the cropped wide-angle video's, else the normal one)
  // at the file's field-of-view type.
  void initDewarpType(const CorvaMetaData& metadata);

  // "select_item" is ignored; every other notice tells the listeners kind 0.
  void update(const std::string& notice, int64_t index) override;

  void serialize(QDomDocument& document, QDomNode& parent) const override;
  bool deserialize(const QDomNode& node) override;

  bool ai_raw = false;
  bool stabilization = false;
  bool directional_lock = false;
  bool dynamic_stitching = true;
  bool image_fusion = true;
  bool skykit = false;
  bool is_selfie = false;
  bool color_enhancement = false;
  float volume = 0.5f;
  QString offset;
  bool favourite = false;
  bool under_water_correction = false;
  bool motion_blur = false;
  uint32_t projection = 64;
  int accessory = 100;
  int denoise_type = 0;
  int stab_type = 0;

 private:
  void notify(int kind);

  std::shared_ptr<DewarpType> dewarp_;
  std::shared_ptr<play_rate::VideoPlayRate> play_rate_policy_;
  std::shared_ptr<play_rate::SrcTimePlayRateTrack> play_rate_track_;
  double blend_angle_ = 10.0;
  mutable std::recursive_mutex listeners_mutex_;
  std::vector<Listener> listeners_;
};

}  // namespace atelier
