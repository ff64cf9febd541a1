#include "rir/jpeg_whole.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "lost_data.h"

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace rir {
namespace {

// libjpeg's error manager: an error jumps back with its code; the first
// warning that the picture is not all there is kept: data that ends before
// the picture does, or coded data the decoder could not follow (it then
// fills blocks with what it guessed, and goes on).
struct Errors {
  jpeg_error_mgr base;
  std::jmp_buf back;
  bool damaged = false;
  int code = 0;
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
    // A progressive scan that codes again what an earlier one coded (or
    // refines a bit never sent): no encoder writes one, and a scan given
    // again and again holds the decoder for minutes.
    case JWRN_BOGUS_PROGRESSION:
      return true;
    default:
      return false;
  }
}

// Errors that say how the picture is coded, not that it is damaged.
JpegVerdict VerdictOfError(int code) {
  switch (code) {
    case JERR_BAD_PRECISION:
    case JERR_ARITH_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_NOTIMPL:
    case JERR_SOF_UNSUPPORTED:
    case JERR_CONVERSION_NOTIMPL:
      return JpegVerdict::kUnsupported;
    case JERR_OUT_OF_MEMORY:
      return JpegVerdict::kTooLarge;
    default:
      return JpegVerdict::kDamaged;
  }
}

void OnError(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<Errors*>(cinfo->err);
  e->code = cinfo->err->msg_code;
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

std::string Size(const jpeg_decompress_struct& cinfo) {
  return std::to_string(cinfo.image_width) + " x " + std::to_string(cinfo.image_height) + " pixels";
}

// The claims of a header already read, against what the program holds and
// what the data can code. Nothing of the picture is allocated yet.
JpegVerdict ClaimVerdict(const jpeg_decompress_struct& cinfo, std::size_t size, std::string& why) {
  if (cinfo.arith_code) {
    why = "arithmetic-coded JPEG data is not supported";
    return JpegVerdict::kUnsupported;
  }
  if (cinfo.data_precision != 8) {
    why = "Unsupported JPEG data precision " + std::to_string(cinfo.data_precision);
    return JpegVerdict::kUnsupported;
  }
  const std::int64_t pixels = std::int64_t{cinfo.image_width} * cinfo.image_height;
  if (pixels > kJpegMaxPixels) {
    why = "the picture claims " + Size(cinfo) + ", more than the " + std::to_string(kJpegMaxPixels) +
          " this program decodes";
    return JpegVerdict::kTooLarge;
  }
  // Each component's blocks are Huffman-coded at least once (a DC code of at
  // least one bit), so the data holds at most eight blocks a byte.
  std::int64_t blocks = 0, coefficientBytes = 0;
  for (int ci = 0; ci < cinfo.num_components; ++ci) {
    const jpeg_component_info& c = cinfo.comp_info[ci];
    blocks += std::int64_t{c.width_in_blocks} * c.height_in_blocks;
    const std::int64_t across = (std::int64_t{c.width_in_blocks} + c.h_samp_factor - 1) / c.h_samp_factor;
    const std::int64_t down = (std::int64_t{c.height_in_blocks} + c.v_samp_factor - 1) / c.v_samp_factor;
    coefficientBytes += across * c.h_samp_factor * down * c.v_samp_factor * std::int64_t{sizeof(JBLOCK)};
  }
  const std::int64_t codable = 8 * static_cast<std::int64_t>(size);
  if (blocks > codable) {
    why = "the picture claims " + Size(cinfo) + " (" + std::to_string(blocks) + " blocks of 8 x 8) where its " +
          std::to_string(size) + " bytes can code at most " + std::to_string(codable);
    return JpegVerdict::kTooLarge;
  }
  // A multi-scan picture keeps every coefficient until its last scan.
  if (jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&cinfo)) && coefficientBytes > kJpegMaxCoefficientBytes) {
    why = "the picture of " + Size(cinfo) + " needs " + std::to_string(coefficientBytes >> 20) +
          " MB for its coefficients, more than the " + std::to_string(kJpegMaxCoefficientBytes >> 20) +
          " MB this program gives one";
    return JpegVerdict::kTooLarge;
  }
  return JpegVerdict::kWhole;
}

// Which of a multi-scan picture's coefficients its scans coded: the
// progressive decoder's record of each coefficient's last bit position (0
// when fully coded, -1 when never), or for a sequential one the components
// its scans held. Where the file's own end marker follows its last scan
// (`ownEnd`), a progressive script may stop before its last refinements (the
// standard allows it, and jpegtran writes such scripts): only each
// component's DC must have been sent. Where the data ends without one, the
// picture may have been cut between scans, and every coefficient must be
// fully refined. Empty when all are there.
std::string MissingCoefficients(const jpeg_decompress_struct& cinfo, unsigned scannedComponents, bool ownEnd) {
  for (int ci = 0; ci < cinfo.num_components; ++ci) {
    if (cinfo.progressive_mode && cinfo.coef_bits != nullptr) {
      for (int k = 0; k < (ownEnd ? 1 : DCTSIZE2); ++k) {
        const int bits = cinfo.coef_bits[ci][k];
        if (ownEnd ? bits < 0 : bits != 0)
          return "the progressive scans end before component " + std::to_string(ci) + "'s coefficient " +
                 std::to_string(k) + " is " + (bits < 0 ? "coded" : "fully refined");
      }
    } else if (!(scannedComponents & (1u << ci))) {
      return "no scan holds component " + std::to_string(ci);
    }
  }
  return {};
}

unsigned ComponentsOfScan(const jpeg_decompress_struct& cinfo) {
  unsigned mask = 0;
  for (int i = 0; i < cinfo.comps_in_scan; ++i) mask |= 1u << (cinfo.cur_comp_info[i]->component_index & 31);
  return mask;
}

// A scan begun (the `count`th) of a multi-scan picture: more scans than an
// encoder writes, or a sequential scan of a component an earlier scan held,
// is given again (a progressive scan given again the decoder warns of); the
// components held so far gather in `scanned`. Empty when the scan is sound.
std::string ScanProblem(const jpeg_decompress_struct& cinfo, int count, unsigned& scanned) {
  if (count > kJpegMaxScans)
    return "the picture has more than " + std::to_string(kJpegMaxScans) + " scans, more than an encoder writes";
  const unsigned components = ComponentsOfScan(cinfo);
  if (!cinfo.progressive_mode && (scanned & components))
    return "scan " + std::to_string(count) + " codes again a component an earlier scan coded";
  scanned |= components;
  return {};
}

}  // namespace

bool StartsAsJpeg(const unsigned char* data, std::size_t size) {
  return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

namespace {

// The headers of `data` (`size` bytes of the file's, perhaps with an end
// marker put after them) judged; with `decode`, then the coded data.
JpegVerdict JudgeData(const unsigned char* data, std::size_t dataSize, std::size_t size, bool decode,
                      std::string* why, int* width, int* height) {
  std::string reason;
  jpeg_decompress_struct cinfo;
  Errors errors;
  cinfo.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = OnError;
  errors.base.emit_message = OnMessage;
  jpeg_create_decompress(&cinfo);
  if (setjmp(errors.back)) {
    if (why) *why = errors.message;
    jpeg_destroy_decompress(&cinfo);
    return VerdictOfError(errors.code);
  }
  // The headers up to the first scan; the decoder allocates nothing of the
  // picture for them, and the claims are judged before it does.
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(dataSize));
  jpeg_read_header(&cinfo, TRUE);
  if (width) *width = static_cast<int>(cinfo.image_width);
  if (height) *height = static_cast<int>(cinfo.image_height);
  const JpegVerdict claim = ClaimVerdict(cinfo, size, reason);
  if (claim != JpegVerdict::kWhole || !decode) {
    jpeg_destroy_decompress(&cinfo);
    if (why) *why = reason;
    return claim;
  }
  cinfo.scale_num = 1;
  cinfo.scale_denom = 8;
  cinfo.dct_method = JDCT_IFAST;
  cinfo.do_fancy_upsampling = FALSE;
  if (jpeg_has_multiple_scans(&cinfo)) {
    // Every scan's data into the coefficient buffer, scan by scan up to the
    // end marker (nothing need be drawn: the entropy decoding is what warns);
    // then whether the scans coded every coefficient of every component.
    cinfo.buffered_image = TRUE;
    jpeg_start_decompress(&cinfo);
    unsigned scanned = 0;
    int scans = 0;
    // The scan the header read ended on, then each one the input reaches.
    for (int state = JPEG_REACHED_SOS; !errors.damaged && reason.empty();) {
      if (state == JPEG_REACHED_SOS) reason = ScanProblem(cinfo, ++scans, scanned);
      // The memory source never suspends: at the data's end it gives an end
      // marker (and warns).
      if (state == JPEG_REACHED_EOI || state == JPEG_SUSPENDED || !reason.empty()) break;
      state = jpeg_consume_input(&cinfo);
    }
    // The end marker the decoder stopped at lies within the file's own
    // bytes, or is the one put after them.
    const bool ownEnd = static_cast<std::size_t>(cinfo.src->next_input_byte - data) <= size;
    if (!errors.damaged && reason.empty()) reason = MissingCoefficients(cinfo, scanned, ownEnd);
  } else {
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
  }
  jpeg_destroy_decompress(&cinfo);
  if (errors.damaged) reason = errors.message;
  if (!reason.empty()) {
    if (why) *why = reason;
    return JpegVerdict::kDamaged;
  }
  // What the decoder passes over without a word: a zeroed run (the blocks
  // zero bits make under the file's own tables show it where they can), and
  // a quantisation table defined again after a scan used it.
  const jpeg_detail::ScanFindings found = jpeg_detail::ReadScans(data, size);
  if (!found.lostData.empty()) {
    if (why) *why = found.lostData;
    return JpegVerdict::kDamaged;
  }
  if (!found.redefinedTable.empty()) {
    if (why) *why = found.redefinedTable;
    return JpegVerdict::kUnsupported;
  }
  if (why) why->clear();
  return JpegVerdict::kWhole;
}

// JudgeData, a refusal for the coding saying how the photo becomes readable.
JpegVerdict Judge(const unsigned char* data, std::size_t dataSize, std::size_t size, bool decode, std::string* why,
                  int* width = nullptr, int* height = nullptr) {
  std::string reason;
  const JpegVerdict verdict = JudgeData(data, dataSize, size, decode, &reason, width, height);
  if (verdict == JpegVerdict::kUnsupported) {
    reason += "; re-save it as a baseline 8-bit JPEG";
    if (reason.find("arithmetic") != std::string::npos) reason += " (jpegtran re-codes it so without loss)";
  }
  if (why) *why = reason;
  return verdict;
}

}  // namespace

JpegVerdict JpegClaimFits(const unsigned char* bytes, std::size_t size, std::string* why, int* width, int* height) {
  return Judge(bytes, size, size, false, why, width, height);
}

JpegVerdict JudgeJpeg(const unsigned char* bytes, std::size_t size, std::string* why) {
  // An end marker after the data: the decoder then stops at it, and warns
  // only where it still needed data for the picture (a file whose end marker
  // alone is missing loses nothing).
  std::vector<unsigned char> data(bytes, bytes + size);
  data.push_back(0xFF);
  data.push_back(0xD9);
  return Judge(data.data(), data.size(), size, true, why);
}

bool JpegDecodesWhole(const unsigned char* data, std::size_t size, std::string* why) {
  return JudgeJpeg(data, size, why) == JpegVerdict::kWhole;
}

}  // namespace rir
