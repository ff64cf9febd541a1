/*
 * Loads a picture from a URL or a local file and turns it into a YUV sample.
 * NewSampleFromImageFile calls LoadImageA, which fetches the bytes, checks them, decodes them to
 * RGBA and reads the rotation from the metadata. Size limits are applied in stages, on the body
 * while it arrives and on the pixel count before decoding, so that a huge picture is refused
 * before its memory is taken. Failures travel up as Error objects, and outputs are written on
 * success.
 */
#include "editor2/preview2/ImageLoader.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include <exiv2/exiv2.hpp>
#include <httplib.h>
#include <libyuv/convert.h>
#include <stb/stb_image.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "av_toolbox/frame_util.h"
#include "editor2/utils/Exiv2Setup.h"
#include "knifebase/FileUtil.h"
#include "knifebase/StringUtil.h"
#include "knifebase/Url.h"
#include "llog/llog.h"
#include "rir/jpeg_whole.h"

namespace cor {

namespace {

constexpr const char* kDomain = "com.corvana.duz.preview2";

std::shared_ptr<Error> Fail(const std::string& desc) { return MakeError(-1, kDomain, desc); }

std::shared_ptr<Error> DecodeFailure(const std::string& url, const std::string& reason) {
  return Fail("Failed decoding image: " + url + ". " + reason);
}

// Stops a client once the fetch's time is up. The client's stop() is the one
// call it takes from another thread: it shuts the socket of the request in
// flight, so whatever read or write waits on it ends at once.
template <typename Client>
class FetchDeadline {
 public:
  // The thread keeps a reference to the client, so the client must outlive this object.
  FetchDeadline(Client& client, std::chrono::steady_clock::time_point deadline) {
    watchdog_ = std::thread([this, &client, deadline] {
      std::unique_lock<std::mutex> lock(mutex_);
      // The predicate covers spurious wake-ups and a Finish that ran before the thread began to
      // wait.
      if (!cv_.wait_until(lock, deadline, [this] { return done_; })) {
        expired_ = true;
        lock.unlock();
        client.stop();
      }
    });
  }
  ~FetchDeadline() { Finish(); }
  // Ends the watch; true when the time ran out first.
  bool Finish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    // Joining comes before expired_ is read, so the thread can no longer change it and the read
    // needs no lock. A second call, as from the destructor, finds nothing to join.
    if (watchdog_.joinable()) watchdog_.join();
    return expired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  bool expired_ = false;
  std::thread watchdog_;
};

// A time-out of `sec` seconds, no longer than what is left until `deadline`.
std::chrono::microseconds Within(int32_t sec,
                                 const std::optional<std::chrono::steady_clock::time_point>& deadline) {
  std::chrono::microseconds t = std::chrono::seconds(sec);
  if (deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
        *deadline - std::chrono::steady_clock::now());
    // With 3 s left, a 10 s time-out becomes 3 s. Past the deadline the result is 1 us, since a
    // zero or negative time-out would not be a usable short wait.
    t = std::max(std::chrono::microseconds(1), std::min(t, left));
  }
  return t;
}

// One GET of the request target; the body is kept only for a 2xx answer and
// never beyond the cap. False when no complete answer arrived in time.
template <typename Client>
bool HttpGet(Client& client, const std::string& target, const ImageLoadLimits& limits,
             int* status, std::string* body) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Zero or less means no overall deadline: no watchdog thread is started and just the connect and
  // read time-outs apply.
  if (limits.fetchTimeoutMs > 0) {
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.fetchTimeoutMs);
  }
  // Connecting (and the TLS handshake) cannot be stopped from outside, so
  // the time-outs end by the deadline too.
  client.set_connection_timeout(Within(limits.connectTimeoutSec, deadline));
  client.set_read_timeout(Within(limits.readTimeoutSec, deadline));
  if (deadline) client.set_write_timeout(Within(CPPHTTPLIB_WRITE_TIMEOUT_SECOND, deadline));
  // A redirect therefore comes back with its 3xx status, which FetchHttp reports as an error.
  client.set_follow_location(false);
  bool keep = false;
  bool tooLarge = false;
  // A limit of zero or less becomes a cap of 0, which refuses any 2xx answer with a non-empty
  // body.
  const uint64_t cap = limits.maxHttpBodyBytes > 0 ? uint64_t(limits.maxHttpBodyBytes) : 0;
  auto onResponse = [&](const httplib::Response& response) {
    *status = response.status;
    keep = response.status >= 200 && response.status <= 299;
    // A declared length over the cap ends the request before its body is read. A header that is
    // not a number parses as 0, and onContent still counts the real bytes.
    if (keep && response.has_header("Content-Length")) {
      const uint64_t length = std::strtoull(response.get_header_value("Content-Length").c_str(),
                                            nullptr, 10);
      if (length > cap) {
        tooLarge = true;
        return false;
      }
    }
    return true;
  };
  auto onContent = [&](const char* data, size_t count) {
    // Bodies of other answers are read and dropped instead of aborting, so the request completes
    // and the caller gets the status.
    if (!keep) return true;
    // Tested before appending, so the body stays within the cap even when no length was declared.
    // With a cap of 100 and 90 bytes held, 10 more fit and 11 do not.
    if (body->size() + count > cap) {
      tooLarge = true;
      return false;
    }
    body->append(data, count);
    return true;
  };
  bool answered = false;
  bool expired = false;
  if (deadline) {
    // The watch lives in this block, so its thread is joined before HttpGet returns and cannot
    // call stop() on a client that is gone.
    FetchDeadline<Client> watch(client, *deadline);
    answered = static_cast<bool>(client.Get(target, onResponse, onContent));
    expired = watch.Finish();
  } else {
    answered = static_cast<bool>(client.Get(target, onResponse, onContent));
  }
  if (tooLarge) {
    LLOG(WARNING) << "image http body exceeds " << cap << " bytes";
    return false;
  }
  // An answer that completed just as time ran out still counts, so expiry matters just when the
  // request failed.
  if (!answered && expired) {
    LLOG(WARNING) << "image http fetch took longer than " << limits.fetchTimeoutMs << " ms";
  }
  return answered;
}

}  // namespace

std::shared_ptr<Error> FetchHttp(const std::string& url, const ImageLoadLimits& limits,
                                 std::string* bytes) {
  knife::Url parsed(url);
  if (!parsed.valid) return Fail("Invalid image http url: " + url);
  int status = 0;
  bool answered = false;
  if (knife::ToLower(parsed.scheme) == "https") {
    // The server's certificate is checked against the system's CA store.
    httplib::SSLClient client(parsed.host, parsed.port);
    client.enable_server_certificate_verification(true);
    answered = HttpGet(client, parsed.requestTarget, limits, &status, bytes);
  } else {
    httplib::Client client(parsed.host, parsed.port);
    answered = HttpGet(client, parsed.requestTarget, limits, &status, bytes);
  }
  // A refused oversized body ends here too; the log tells it apart from a connection failure.
  if (!answered) return Fail("Send http request failed");
  if (status < 200 || status > 299) {
    char text[64];
    std::snprintf(text, sizeof(text), "http status : %d", status);
    return Fail(text);
  }
  return nullptr;
}

namespace {

std::shared_ptr<Error> ReadLocal(const std::string& url, int64_t readLimit, std::string* bytes) {
  std::string path = url;
  if (knife::StartsWith(path, "file://")) path = path.substr(7);
  // A limit of zero or less selects the overload without one.
  const bool ok = readLimit > 0
                      ? knife::ReadFileToString(path, static_cast<size_t>(readLimit), bytes)
                      : knife::ReadFileToString(path, bytes);
  if (!ok) return Fail("Failed open image: " + url);
  return nullptr;
}

}  // namespace

// Gives the clockwise angle in degrees needed to show the picture upright. Missing or unreadable
// metadata yields 0, so a picture with broken EXIF data still loads.
double GetRotateValue(const std::string& bytes) {
  InitExiv2();
  try {
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()),
                                           static_cast<long>(bytes.size()));
    if (!image.get()) return 0;
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    if (exif.empty()) return 0;
    auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it == exif.end()) return 0;
    const long value = it->toLong(0);
    switch (value) {
      case 1:
        return 0;
      case 3:
        return 180;
      case 6:
        return 90;
      case 8:
        return 270;
      // These orientations include mirroring, which an angle alone cannot express, so the picture
      // is shown as stored.
      case 2:
      case 4:
      case 5:
      case 7:
        LLOG(VERBOSE) << "Image has orientation type: " << value
                      << " value, this orientation is not support yet";
        return 0;
      default:
        LLOG(VERBOSE) << "unknown image rotation type: " << value;
        return 0;
    }
  } catch (const std::exception& e) {
    LLOG(INFO) << "failed read exif: " << e.what();
  }
  return 0;
}

std::shared_ptr<Error> LoadImageA(const std::string& url, int64_t readLimit,
                                  std::shared_ptr<uint8_t>* pixels, int32_t* width,
                                  int32_t* height, int32_t* stride, int32_t* channels,
                                  double* rotation, const ImageLoadLimits& limits) {
  std::string bytes;
  // The prefix test also covers "https" and ignores case. readLimit applies to local files, while
  // downloads are bound by the limits argument.
  std::shared_ptr<Error> error = knife::StartsWithIgnoreCase(url, "http")
                                     ? FetchHttp(url, limits, &bytes)
                                     : ReadLocal(url, readLimit, &bytes);
  if (error) return error;

  PerformanceTrackingObj timer("decode image to rgb");
  LLOG(INFO) << "use stbi decoder";
  // stb_image takes the byte count as an int.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return DecodeFailure(url, "image data too large");
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int count = static_cast<int>(bytes.size());
  // A JPEG is judged whole before stb allocates for it: a cut or damaged
  // photo would show grey blocks, and a progressive picture's claim is
  // allocated before a byte of its scans is read.
  if (rir::StartsAsJpeg(data, bytes.size())) {
    std::string why;
    const rir::JpegVerdict verdict = rir::JudgeJpeg(data, bytes.size(), &why);
    if (verdict == rir::JpegVerdict::kDamaged) return DecodeFailure(url, "the picture does not decode whole: " + why);
    if (verdict != rir::JpegVerdict::kWhole) return DecodeFailure(url, why);
  }
  int w = 0, h = 0, comp = 0;
  // Reads just the header, so an oversized picture is refused before its pixels are allocated. The
  // 64-bit product matters: 30000x30000 at 4 bytes is 3600000000, beyond a 32-bit int. If the
  // header cannot be read, the decode below fails and supplies the reason.
  if (stbi_info_from_memory(data, count, &w, &h, &comp) &&
      (w <= 0 || h <= 0 || int64_t{w} * h * 4 > limits.maxPixelBytes)) {
    return DecodeFailure(url, "picture too large: " + std::to_string(w) + "x" + std::to_string(h));
  }
  // The final 4 forces RGBA output whatever the file holds; comp still reports the file's own
  // channel count, so the stride and channel outputs use 4 instead. The buffer is handed to a
  // shared_ptr that frees it.
  stbi_uc* rgba = stbi_load_from_memory(data, count, &w, &h, &comp, 4);
  if (!rgba) {
    const char* reason = stbi_failure_reason();
    return DecodeFailure(url, reason ? reason : "unknown");
  }
  *pixels = std::shared_ptr<uint8_t>(rgba, [](uint8_t* p) { std::free(p); });
  *width = w;
  *height = h;
  *stride = w * 4;
  *channels = 4;
  *rotation = GetRotateValue(bytes);
  return nullptr;
}

std::shared_ptr<Error> NewSampleFromImageFile(const std::string& url, int64_t readLimit,
                                              std::shared_ptr<MediaSample>* sample,
                                              const ImageLoadLimits& limits) {
  PerformanceTrackingObj timer("LoadImageToSample");
  std::shared_ptr<uint8_t> pixels;
  int32_t width = 0, height = 0, stride = 0, channels = 0;
  double rotation = 0;
  auto error =
      LoadImageA(url, readLimit, &pixels, &width, &height, &stride, &channels, &rotation, limits);
  if (error) return error;
  LLOG(INFO) << "image rotate: " << rotation;
  auto frame = NewVideoFrame(width, height, AV_PIX_FMT_YUV420P, 32);
  if (!frame) return DecodeFailure(url, "no frame of " + std::to_string(width) + "x" +
                                            std::to_string(height));
  // libyuv names formats by little-endian word, so its ABGR is R, G, B, A in memory, the order stb
  // writes. I420 has no alpha plane, so transparency is lost here.
  libyuv::ABGRToI420(pixels.get(), stride, frame->data[0], frame->linesize[0], frame->data[1],
                     frame->linesize[1], frame->data[2], frame->linesize[2], width, height);
  auto out = NewMediaSampleWithFrame(frame);
  // The pixels stay unrotated; the angle travels in the metadata, which ImageClipReader copies
  // into each sample it hands out.
  out->GetMeta()->rotation = rotation;
  *sample = out;
  return nullptr;
}

}  // namespace cor
