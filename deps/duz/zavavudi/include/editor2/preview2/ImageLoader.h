// Still pictures for image clips: the encoded bytes of a local file, a
// "file://" URL or an HTTP(S) URL, decoded to 8-bit RGBA, with the clockwise
// turn its Exif orientation asks for; and the same picture as a YUV420P
// media sample whose metadata carries that turn. Pixels are never rotated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "av_toolbox/error.h"
#include "av_toolbox/media_sample.h"

namespace cor {

// Bounds on outside input. A body or picture beyond them is refused.
struct ImageLoadLimits {
  int64_t maxHttpBodyBytes = int64_t{256} << 20;
  // Decoded width x height x 4.
  int64_t maxPixelBytes = int64_t{1} << 30;
  int32_t connectTimeoutSec = 300;
  int32_t readTimeoutSec = 60;
  // The whole of one HTTP fetch (connecting, the request, the answer's head
  // and body): a server that trickles its answer cannot hold a pool worker
  // beyond it. 0 or less: no bound beyond the two time-outs above.
  int32_t fetchTimeoutMs = 300000;
};

// readLimit > 0: at most that many bytes from the head of a local file (not
// for HTTP). On success the RGBA buffer (freed with free), its size, stride
// width x 4, 4 channels and the rotation in degrees (0, 90, 180, 270).
std::shared_ptr<Error> LoadImageA(const std::string& url, int64_t readLimit,
                                  std::shared_ptr<uint8_t>* pixels, int32_t* width,
                                  int32_t* height, int32_t* stride, int32_t* channels,
                                  double* rotation, const ImageLoadLimits& limits = {});

// The body of one GET of an http(s) URL within the limits: a declared or
// received body beyond the cap is refused before it is kept, redirects are
// not followed, https checks the server's certificate. Null on a 2xx answer.
std::shared_ptr<Error> FetchHttp(const std::string& url, const ImageLoadLimits& limits,
                                 std::string* bytes);

// The clockwise turn of the Exif orientation of encoded bytes; 0 for
// anything else (never fails).
double GetRotateValue(const std::string& bytes);

// The picture as a YUV420P frame (BT.601 limited range) in a new sample whose
// metadata rotation is the picture's turn. On failure the out sample is left
// untouched.
std::shared_ptr<Error> NewSampleFromImageFile(const std::string& url, int64_t readLimit,
                                              std::shared_ptr<MediaSample>* sample,
                                              const ImageLoadLimits& limits = {});

}  // namespace cor
