/*
 * Reads a remote resource through libcurl: Open learns its length from a request without a body,
 * and Read fetches one byte range into the caller's buffer. Every request uses its own short-lived
 * handle, so no connection or header state passes from one call to the next. Return values mix
 * libcurl codes, HTTP statuses and the source's own codes; zero alone means success.
 */
#include <curl/curl.h>

#include <cstring>
#include <string>

#include "extra_info/io_source.h"

namespace extra_info {
namespace {

struct WriteContext {
  uint8_t* buffer = nullptr;
  int64_t written = 0;
  int64_t capacity = 0;
  bool overflow = false;
};

// libcurl may deliver the body in many pieces, so written marks where the next one goes. Returning
// fewer bytes than were offered makes libcurl abort with a write error.
size_t WriteToBuffer(char* data, size_t size, size_t nmemb, void* user) {
  auto* ctx = static_cast<WriteContext*>(user);
  const size_t chunk = size * nmemb;
  const int64_t room = ctx->capacity - ctx->written;
  if (static_cast<int64_t>(chunk) > room) {
    // More than asked for: the server sent another range or the whole
    // resource. Stop the transfer instead of downloading it.
    ctx->overflow = true;
    return 0;
  }
  std::memcpy(ctx->buffer + ctx->written, data, chunk);
  ctx->written += static_cast<int64_t>(chunk);
  return chunk;
}

// Claims every byte as consumed; without a callback libcurl would write any body to stdout.
size_t DiscardBody(char*, size_t size, size_t nmemb, void*) { return size * nmemb; }

// libcurl does not copy the header list, so it has to live until the transfer is over; this owner
// frees it together with the handle.
struct Easy {
  CURL* h = curl_easy_init();
  curl_slist* headers = nullptr;
  ~Easy() {
    if (headers) curl_slist_free_all(headers);
    if (h) curl_easy_cleanup(h);
  }
};

}  // namespace

HttpSource::HttpSource(std::string url, uint64_t network_id)
    : url_(std::move(url)), network_id_(network_id) {}

// Whole seconds. The head and read limits cover a complete transfer, not the gap between packets.
void HttpSource::SetTimeouts(long head_seconds, long read_seconds, long connect_seconds) {
  head_timeout_ = head_seconds;
  read_timeout_ = read_seconds;
  connect_timeout_ = connect_seconds;
}

int HttpSource::Open(int64_t& length) {
  Easy e;
  if (!e.h) return CURLE_FAILED_INIT;
  curl_easy_setopt(e.h, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(e.h, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(e.h, CURLOPT_TIMEOUT, head_timeout_);
  curl_easy_setopt(e.h, CURLOPT_CONNECTTIMEOUT, connect_timeout_);
  curl_easy_setopt(e.h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, DiscardBody);
  CURLcode rc = curl_easy_perform(e.h);
  if (rc != CURLE_OK) return rc;
  long status = 0;
  curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &status);
  // Redirects are not followed, so a 302 ends up here and is returned as 302.
  if (status < 200 || status > 299) return static_cast<int>(status);
  curl_off_t len = -1;
  rc = curl_easy_getinfo(e.h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
  if (rc != CURLE_OK) return rc;
  if (len < 0) return kNoLength;  // a length we cannot trust is no length
  length = len;
  return 0;
}

int HttpSource::Read(void* buffer, int32_t count, int64_t offset) {
  if (count < 0 || offset < 0 || (count > 0 && buffer == nullptr)) return kBadRequest;
  // An empty range cannot be expressed: offset 5 with count 0 would give "bytes=5-4".
  if (count == 0) return 0;
  Easy e;
  if (!e.h) return CURLE_FAILED_INIT;
  // Both ends of an HTTP range are inclusive: offset 100 and count 50 ask for bytes=100-149.
  const std::string range =
      "Range: bytes=" + std::to_string(offset) + "-" + std::to_string(offset + count - 1);
  e.headers = curl_slist_append(nullptr, range.c_str());
  WriteContext ctx;
  ctx.buffer = static_cast<uint8_t*>(buffer);
  ctx.capacity = count;
  curl_easy_setopt(e.h, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(e.h, CURLOPT_HTTPHEADER, e.headers);
  curl_easy_setopt(e.h, CURLOPT_WRITEFUNCTION, WriteToBuffer);
  curl_easy_setopt(e.h, CURLOPT_WRITEDATA, &ctx);
  curl_easy_setopt(e.h, CURLOPT_TIMEOUT, read_timeout_);
  curl_easy_setopt(e.h, CURLOPT_CONNECTTIMEOUT, connect_timeout_);
  curl_easy_setopt(e.h, CURLOPT_NOSIGNAL, 1L);
  CURLcode rc = curl_easy_perform(e.h);
  long status = 0;
  curl_easy_getinfo(e.h, CURLINFO_RESPONSE_CODE, &status);
  // Has to come before the rc test, because the aborted transfer also sets rc to a write error and
  // would hide the real cause.
  if (ctx.overflow) {
    return status == 200 ? kRangeIgnored : kShortAnswer;
  }
  if (rc != CURLE_OK) return rc;
  if (status < 200 || status > 299) return static_cast<int>(status);
  // A server that ignored the range answers 200 with the resource from its
  // first byte; that is only what we asked for when we asked from 0.
  if (status != 206 && offset != 0) return kRangeIgnored;
  // Catches a range that runs past the end of the resource, where the server sends only the bytes
  // it has.
  if (ctx.written != count) return kShortAnswer;
  return 0;
}

// The source is read-only, so an IOTool edit over it fails at the first append of CommitTrailer.
int HttpSource::Write(const void*, int32_t, int64_t) { return -1; }
int HttpSource::Truncate(int64_t) { return -1; }

}  // namespace extra_info
