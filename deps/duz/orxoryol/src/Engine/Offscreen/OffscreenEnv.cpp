/*
 * Builds a separate AppContext with its own Gfx for offscreen rendering and tears it down in
 * reverse, graphics before core, because Gfx::Discard() still reaches the core's run loop.
 */
#include "Engine/Offscreen/OffscreenEnv.h"

#include "Core/Assertion.h"
#include "Core/Core.h"
#include "Gfx/Gfx.h"
#include "Gfx/GfxSetup.h"

namespace Oryol {

OffscreenEnv::OffscreenEnv(QOpenGLContext* sharedContext, int32 sampleCount)
    : ctx_(new AppContext()), thread_(std::this_thread::get_id()) {
  ctx_->SetPlatformData(MakeRef<PlatformData>());
  ctx_->core()->Setup();
  SetupGfx(ctx_.get(), sampleCount, sharedContext, 0);
}

OffscreenEnv::~OffscreenEnv() {
  o_assert_msg(std::this_thread::get_id() == thread_, "an offscreen environment ends on the thread that made it");
  // Discarding the graphics releases its resources and its GL context.
  if (ctx_->gfx()->IsValid()) ctx_->gfx()->Discard();
  ctx_->core()->Discard();
  ctx_.reset();
}

bool OffscreenEnv::SetupGfx(AppContext* ctx, int32 sampleCount, QOpenGLContext* sharedContext, int32 /*flags*/) {
  o_assert(ctx);
  GfxSetup setup = GfxSetup::OffscreenSetup(sharedContext);
  // Values below 1 become 1, so 0 and -3 both give 1 while 4 stays 4.
  setup.SampleCount = sampleCount < 1 ? 1 : sampleCount;
  Gfx* gfx = ctx->gfx();
  // Gfx::Setup() asserts on a missing context.
  gfx->SetAppContext(ctx);
  gfx->Setup(setup);
  return gfx->IsValid();
}

bool OffscreenEnv::IsValid() const { return ctx_ && ctx_->gfx()->IsValid(); }

}  // namespace Oryol
