// What the filters that drive an image-algorithm handle share: the checks of
// their input lists and sizes, and the copy-mode rule of this platform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Render/RenderPassPool.h"
#include "Gfx/Gfx.h"

namespace orxrender {

// The size of the first input; false with "Invalid RenderPassItems." at E
// when either list is empty.
bool HandleInputSize(Oryol::Gfx* gfx, const std::vector<Oryol::Id>& textures,
                     const std::vector<Oryol::PooledPass*>& passes, int& width, int& height);

enum class HandleSize { Fits, TooSmall, Odd };
// Below 128 pixels either way, or odd: logged at W.
HandleSize CheckHandleSize(int width, int height);

// Why a frame was not processed, for WhatIsMissing: an input of the size
// the handles take.
std::string HandleSizeIssue(int width, int height);

class FilterObject;
// Whether the filter drives an image-algorithm handle: its frame must come
// in a render pass (the handle copies the pass), not as a bare texture.
bool TakesFramePass(const FilterObject& filter);

// Only direct copy (1) runs here: any other request logs at E; the handle's
// copy mode becomes 1, and the handle is marked for a rebuild when it was
// not.
void RequestDirectCopy(int32_t requested, int32_t& handleCopyMode, bool& handleInited);

}  // namespace orxrender
