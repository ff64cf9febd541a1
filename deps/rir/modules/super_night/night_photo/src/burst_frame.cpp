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

// libjpeg's error manager: an error jumps back; the first warning that the
// picture is not all there is kept: data that ends before the picture does,
// or coded data the decoder could not follow (it then fills blocks with what
// it guessed, and goes on).
struct Errors {
  jpeg_error_mgr base;
  std::jmp_buf back;
  bool damaged = false;
  char message[JMSG_LENGTH_MAX] = {};
};

bool MeansDamage(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
      return true;
    default:
      return false;
  }
}

void OnError(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<Errors*>(cinfo->err);
  cinfo->err->format_message(cinfo, e->message);
  std::longjmp(e->back, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  auto* e = reinterpret_cast<Errors*>(cinfo->err);
  if (MeansDamage(cinfo->err->msg_code)) {
    if (!e->damaged) cinfo->err->format_message(cinfo, e->message);
    e->damaged = true;
  }
  ++cinfo->err->num_warnings;
}

// Runs the JPEG's whole entropy-coded data through the decoder at an eighth
// of its size (every coefficient is still read) up to its end marker; false
// with the decoder's message when it fails, the data ends early or the
// decoder met coded data it could not follow.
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
  while (cinfo.output_scanline < cinfo.output_height && !errors.damaged) jpeg_read_scanlines(&cinfo, rows, 1);
  // Every row came from the data; reading on to the end marker shows coded
  // data the picture did not use up (a damaged scan that still filled
  // every block). A missing end marker alone loses nothing.
  if (!errors.damaged) jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (errors.damaged) why = errors.message;
  return !errors.damaged;
}

bool ReadBytes(const std::string& path, std::vector<unsigned char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool StartsAsJpeg(const std::vector<unsigned char>& bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

cv::Mat Decoded(const std::vector<unsigned char>& bytes, int flags) {
  try {
    return cv::imdecode(bytes, flags);
  } catch (const cv::Exception&) {
    return cv::Mat();
  }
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
  if (!ReadBytes(path, bytes)) return refuse("cannot read " + path);
  std::string reason;
  if (StartsAsJpeg(bytes) && !JpegIsWhole(bytes, reason)) return refuse(path + " does not decode whole: " + reason);
  cv::Mat frame = Decoded(bytes, flags);
  if (frame.empty()) return refuse("cannot read " + path);
  return frame;
}

bool PictureDecodesWhole(const std::string& path, std::string* why) {
  std::vector<unsigned char> bytes;
  std::string reason;
  if (!ReadBytes(path, bytes)) {
    reason = "cannot read " + path;
  } else if (StartsAsJpeg(bytes)) {
    if (!JpegIsWhole(bytes, reason)) reason = path + " does not decode whole: " + reason;
  } else if (Decoded(bytes, cv::IMREAD_UNCHANGED).empty()) {
    reason = path + " holds no picture its decoder reads";
  }
  if (why) *why = reason;
  return reason.empty();
}

}  // namespace rir
