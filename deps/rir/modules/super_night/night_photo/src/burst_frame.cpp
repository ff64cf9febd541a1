#include "rir/burst_frame.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include <opencv2/imgcodecs.hpp>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace rir {
namespace {

// libjpeg's error manager: an error jumps back; the warnings that mean the
// data ended before the picture did are kept.
struct Errors {
  jpeg_error_mgr base;
  std::jmp_buf back;
  bool cut = false;
  char message[JMSG_LENGTH_MAX] = {};
};

void OnError(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<Errors*>(cinfo->err);
  cinfo->err->format_message(cinfo, e->message);
  std::longjmp(e->back, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  auto* e = reinterpret_cast<Errors*>(cinfo->err);
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) {
    if (!e->cut) cinfo->err->format_message(cinfo, e->message);
    e->cut = true;
  }
  ++cinfo->err->num_warnings;
}

// Runs the JPEG's whole entropy-coded data through the decoder at an eighth
// of its size (every coefficient is still read); false with the decoder's
// message when it fails or the data ends early.
bool JpegIsWhole(const std::vector<unsigned char>& bytes, std::string& why) {
  jpeg_decompress_struct cinfo;
  Errors errors;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  errors.base.emit_message = OnMessage;
  jpeg_create_decompress(&cinfo);
  if (setjmp(errors.back)) {
    why = errors.message;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // An end marker after the data: the decoder then stops at it, and warns
  // only where it still needed data for the picture (a file whose end marker
  // alone is missing loses nothing).
  std::vector<unsigned char> data(bytes);
  data.push_back(0xFF);
  data.push_back(0xD9);
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.scale_num = 1;
  cinfo.scale_denom = 8;
  cinfo.dct_method = JDCT_IFAST;
  cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);
  std::vector<JSAMPLE> row(static_cast<size_t>(cinfo.output_width) * cinfo.output_components);
  JSAMPROW rows[1] = {row.data()};
  while (cinfo.output_scanline < cinfo.output_height && !errors.cut) jpeg_read_scanlines(&cinfo, rows, 1);
  // Every row came from the data: a missing end marker alone loses nothing.
  jpeg_destroy_decompress(&cinfo);
  if (errors.cut) why = errors.message;
  return !errors.cut;
}

}  // namespace

cv::Mat ReadBurstFrame(const std::string& path, std::string* why) {
  // The frame as the camera stored it (the frame its lens offset
  // describes), whatever its Orientation tag says.
  return ReadWholePicture(path, cv::IMREAD_COLOR | cv::IMREAD_IGNORE_ORIENTATION, why);
}

cv::Mat ReadWholePicture(const std::string& path, int flags, std::string* why) {
  const auto refuse = [&](const std::string& reason) {
    if (why) *why = reason;
    return cv::Mat();
  };
  std::vector<unsigned char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse("cannot read " + path);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return refuse("cannot read " + path);
  }
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    std::string reason;
    if (!JpegIsWhole(bytes, reason)) return refuse(path + " does not decode whole: " + reason);
  }
  cv::Mat frame;
  try {
    frame = cv::imdecode(bytes, flags);
  } catch (const cv::Exception&) {
    frame.release();
  }
  if (frame.empty()) return refuse("cannot read " + path);
  return frame;
}

}  // namespace rir
