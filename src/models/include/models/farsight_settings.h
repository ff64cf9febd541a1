// atelier::FarsightSettings: the auto-framing part of a project: the user's
// trim of each generated clip and the aspect ratio of the generated clips;
// the project file's "farsight" element ("config" with "aspect_ratio",
// "clips" with one "clip" each).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "models/serializable.h"

namespace atelier {

class FarsightSettings : public Serializable {
 public:
  struct FarsightClipConfig {
    int64_t id = 0;
    int64_t trim_start = 0;
    int64_t trim_end = 0;
    int64_t clip_duration = 0;
  };
  // A clip the analysis generated: its id and its range in the footage (ms).
  struct GeneratedClip {
    int64_t id = 0;
    int64_t start = 0;
    int64_t end = 0;
  };

  FarsightSettings() = default;
  FarsightSettings(const FarsightSettings& other);

  // Appends one configuration per clip (trim 0 .. duration); no check for
  // repeated ids.
  void setClips(const std::vector<GeneratedClip>& clips);
  // The first configuration with the id; empty (with an E line) when none.
  std::shared_ptr<FarsightClipConfig> getClipConfig(int64_t id) const;
  // Copies the trims into every configuration with the same id.
  void updateClipConfig(const std::shared_ptr<FarsightClipConfig>& config);
  const std::vector<std::shared_ptr<FarsightClipConfig>>& clips() const { return clips_; }
  int aspectType() const { return aspect_type_; }
  void setAspectType(int type) { aspect_type_ = type; }

  void serialize(QDomDocument& document, QDomNode& parent) const override;
  bool deserialize(const QDomNode& node) override;

 private:
  int aspect_type_ = 7;
  std::vector<std::shared_ptr<FarsightClipConfig>> clips_;
};

}  // namespace atelier
