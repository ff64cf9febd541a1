/*
 * Names the inner filter's image before passing on the context, so that the name is already stored
 * when LookupFilter::InitResources looks for it.
 */
#include "Filters/ColorAdjustment/MissEtikateFilter.h"

namespace orxrender {

MissEtikateFilter::MissEtikateFilter() : inner_(std::make_unique<LookupFilter>()) {}

MissEtikateFilter::~MissEtikateFilter() { inner_.reset(); }

void MissEtikateFilter::InitResources() {
  inner_->SetLookupImageName("lookup_miss_etikate.png");
  inner_->SetAppContext(appContext_);
}

}  // namespace orxrender
