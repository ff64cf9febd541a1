/*
 * Creates bitstream filter contexts under shared ownership and ties a reference on a hardware
 * frames buffer to an object's lifetime.
 */
#include "av_toolbox/filter_util.h"

#include "llog/llog.h"

namespace cor {

std::shared_ptr<AVBSFContext> NewAVBSFContext(const std::string& name, const AVStream* st) {
  const AVBitStreamFilter* filter = av_bsf_get_by_name(name.c_str());
  if (!filter) return nullptr;
  AVBSFContext* ctx = nullptr;
  if (av_bsf_alloc(filter, &ctx) != 0) return nullptr;
  std::shared_ptr<AVBSFContext> holder(ctx, [](AVBSFContext* c) { av_bsf_free(&c); });
  CHECK(avcodec_parameters_copy(ctx->par_in, st->codecpar) >= 0);
  // The context is returned configured but not initialised; av_bsf_init has to run before packets
  // are sent to it.
  ctx->time_base_in = st->time_base;
  return holder;
}

HwaccelContext::HwaccelContext(AVBufferRef* frames) : framesRef(av_buffer_ref(frames)) {}

HwaccelContext::~HwaccelContext() {
  if (framesRef) av_buffer_unref(&framesRef);
}

}  // namespace cor
