#pragma once
// RGBA in a CUDA texture object (element reads, unnormalised coordinates) to
// NV12 or three-plane YUV 4:2:0 in device memory, BT.601 in video or full
// range, chroma from the top-left pixel of each 2 x 2 block. Pitches are in
// bytes. Each returns a CUDA error code, 0 on success (a failed
// synchronisation included). Built with the CUDA toolkit only.
#include <cstdint>

namespace orxrender {

int convertRGBA2YUV(unsigned long long texture, int width, int height, uint8_t* y, int yPitch, uint8_t* uv,
                    int uvPitch, bool fullRange);
int convertRGBA2YUV(unsigned long long texture, int width, int height, uint8_t* y, int yPitch, uint8_t* u,
                    int uPitch, uint8_t* v, int vPitch, bool fullRange);

}  // namespace orxrender
