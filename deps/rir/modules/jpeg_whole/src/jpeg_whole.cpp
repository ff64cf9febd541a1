#include "rir/jpeg_whole.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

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

}  // namespace

bool JpegDecodesWhole(const unsigned char* bytes, std::size_t size, std::string* why) {
  // An end marker after the data: the decoder then stops at it, and warns
  // only where it still needed data for the picture (a file whose end marker
  // alone is missing loses nothing). Made before the jump target, so that a
  // jump back passes over no object's construction.
  std::vector<unsigned char> data(bytes, bytes + size);
  data.push_back(0xFF);
  data.push_back(0xD9);
  jpeg_decompress_struct cinfo;
  Errors errors;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  errors.base.emit_message = OnMessage;
  jpeg_create_decompress(&cinfo);
  if (setjmp(errors.back)) {
    if (why) *why = errors.message;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.scale_num = 1;
  cinfo.scale_denom = 8;
  cinfo.dct_method = JDCT_IFAST;
  cinfo.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&cinfo);
  // The row lives in the decoder's own pool: an error's jump back leaves
  // nothing of ours to free.
  JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                               cinfo.output_width * cinfo.output_components, 1);
  while (cinfo.output_scanline < cinfo.output_height && !errors.damaged) jpeg_read_scanlines(&cinfo, rows, 1);
  // Every row came from the data; reading on to the end marker shows coded
  // data the picture did not use up (a damaged scan that still filled
  // every block).
  if (!errors.damaged) jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  if (errors.damaged && why) *why = errors.message;
  return !errors.damaged;
}

}  // namespace rir
