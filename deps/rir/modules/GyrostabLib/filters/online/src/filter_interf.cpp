/*
 * Builds the boundary a filter starts with and hands lens data straight to it; the pointer must be
 * non-null, as neither setter tests it.
 */
#include "gyrostab/filter_interf.h"

namespace cor {

FilterInterf::FilterInterf() : boundary(std::make_shared<StereoscopicProjectBoundry>()) { boundary->SetViewMode(0); }

bool FilterInterf::SetSourceLensOffset(const std::string& offset) { return boundary->SetSourceLensOffset(offset); }

bool FilterInterf::SetLensParameters(const Stabilizer::LensCalibration& lens) {
  return boundary->SetLensParameters(lens);
}

}  // namespace cor
