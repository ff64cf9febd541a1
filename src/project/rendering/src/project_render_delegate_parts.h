// What the parts of ProjectRenderDelegate share (project_render_delegate.cpp,
// project_render_model_build.cpp, project_render_screenshots.cpp and
// project_render_seekline.cpp): the current project and its stitching
// preferences, the Quill and high-rate checks and the degree factor.
#pragma once

#include <memory>

#include "Base/CorvanaCamera.h"
#include "Source/Asset.h"
#include "app/atelier_application.h"
#include "meta_data/corva_metadata.h"
#include "models/project_settings.h"
#include "models/stitching_prefs.h"

namespace atelier {

namespace {

constexpr double kDegToRad = 3.141592653589793 / 180.0;

inline std::shared_ptr<ProjectSettings> currentProject() {
  AtelierApplication* app = AtelierApplication::instance();
  return app ? app->currentProjectSettings() : nullptr;
}

inline std::shared_ptr<StitchingPrefs> currentPrefs() {
  const auto project = currentProject();
  return project ? project->stitchingPrefs() : nullptr;
}

inline bool isQuill(const orxrender::Asset* asset) { return asset && asset->GetCamera() == &orxrender::kQuillCamera; }

// The metadata's video frame rate above 90 (a Quill slow-motion video).
inline bool isHighRateVideo(const std::shared_ptr<CorvaMetaData>& metadata) {
  return metadata && metadata->IsVideo() && metadata->GetFrameRate() > 90.0f;
}

}  // namespace

}  // namespace atelier
