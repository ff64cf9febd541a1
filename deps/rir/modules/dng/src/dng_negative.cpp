/*
 * Turns DNG bytes into a DngNegative and back. Parse finds the raw IFD, merges its tags with those
 * of IFD 0, decodes the strips or tiles into one matrix and checks the tags that later getters
 * index without looking. Tags tied to the old file's layout are left out of the merge, and
 * Serialize makes new ones for an uncompressed, single-image file. RawImageDigest serves both
 * directions: it verifies a digest found on reading and supplies the one written.
 */
#include "dng_negative.h"

#include <bit>
#include <cstring>
#include <set>

#include "llog/llog.h"
#include "lossless_jpeg.h"
#include "md5.h"
#include "rir/dng.h"

namespace rir {

using tiff::Entry;
using tiff::Fail;

namespace {

// Tags that describe where and how IFD 0 or the raw IFD stores its data; the
// writer makes them for the file it writes.
const std::set<uint16_t> kLayoutTags = {
    tag::kNewSubFileType, tag::kImageWidth, tag::kImageLength, tag::kBitsPerSample,
    tag::kCompression, tag::kPhotometric, tag::kStripOffsets, tag::kSamplesPerPixel,
    tag::kRowsPerStrip, tag::kStripByteCounts, tag::kPlanarConfiguration, tag::kTileWidth,
    tag::kTileLength, tag::kTileOffsets, tag::kTileByteCounts, tag::kSubIfds, tag::kSampleFormat,
    tag::kExifIfd, tag::kGpsIfd, 317 /* Predictor */, 338 /* ExtraSamples */,
    347 /* JPEGTables */, 513, 514 /* JPEG interchange */, tag::kDngVersion,
    tag::kDngBackwardVersion, tag::kRawImageDigest, tag::kNewRawImageDigest,
    50933 /* ExtraCameraProfiles: offsets into the old file */};

// An absent tag gives the fallback, but a tag present with no value is a damaged file and fails.
uint32_t uintOr(const tiff::Ifd& ifd, uint16_t t, uint32_t fallback) {
  const Entry* e = ifd.find(t);
  if (!e) return fallback;
  if (e->count < 1) Fail("tag " + std::to_string(t) + " without a value");
  return e->Uint(0);
}

// The image of the raw IFD, checked against the file's size before anything
// is allocated.
void readRaw(const tiff::File& file, const tiff::Ifd& ifd, DngNegative& neg) {
  const uint32_t compression = uintOr(ifd, tag::kCompression, 1);
  if (compression != 1 && compression != 7) {
    const std::string why = "raw data of compression " + std::to_string(compression) +
                            " is not read (uncompressed or lossless JPEG only)";
    LLOG(VERBOSE) << why;
    Fail(why);
  }
  const bool lossless = compression == 7;
  const uint32_t width = uintOr(ifd, tag::kImageWidth, 0);
  const uint32_t height = uintOr(ifd, tag::kImageLength, 0);
  const uint32_t spp = uintOr(ifd, tag::kSamplesPerPixel, 1);
  // A missing size has become 0 and fails here too. The upper limit of 2^20 keeps the byte counts
  // below well inside 64 bits and the sizes inside the int that cv::Mat takes.
  if (width == 0 || height == 0 || width > (1u << 20) || height > (1u << 20)) Fail("raw size out of range");
  if (spp < 1 || spp > 4) Fail("raw with an unsupported number of samples");
  if (spp > 1 && uintOr(ifd, tag::kPlanarConfiguration, 1) != 1) Fail("planar raw data is not supported");
  const Entry* bpsEntry = ifd.find(tag::kBitsPerSample);
  // Without the tag the TIFF default of 1 bit applies, which the depth check below refuses.
  const uint32_t bits = bpsEntry ? bpsEntry->Uint(0) : 1;
  if (bpsEntry) {
    for (uint32_t i = 1; i < bpsEntry->count && i < spp; ++i) {
      if (bpsEntry->Uint(i) != bits) Fail("samples of different depths");
    }
  }
  // Uncompressed samples must fill whole bytes, so packed 10, 12 or 14 bits are refused; lossless
  // JPEG may carry 2 to 16 bits.
  if (lossless ? (bits < 2 || bits > 16) : (bits != 8 && bits != 16)) {
    LLOG(VERBOSE) << "raw data of " << bits << " bits a sample is not read";
    Fail("unsupported bits per sample");
  }
  if (uintOr(ifd, tag::kSampleFormat, 1) != 1) Fail("raw samples that are not unsigned integers");
  // Lossless-JPEG samples of any depth come out as 16-bit values.
  const uint32_t bytesPer = lossless ? 2 : bits / 8;
  // A lossless sample counts 2 bytes, or 16 bits, in rowBytes but may take a single bit in the
  // file, hence the division by 16 in the check that follows. It stops a small file from asking
  // for a huge matrix.
  const uint64_t rowBytes = uint64_t(width) * spp * bytesPer;
  // A lossless-JPEG stream takes at least one bit a sample.
  if ((lossless ? rowBytes * height / 16 : rowBytes * height) > file.size()) Fail("raw larger than the file");
  neg.photometric = uintOr(ifd, tag::kPhotometric, 0);
  neg.bitsPerSample = bits;
  // These are the codes GetRawImage turns back into a matrix depth: 1 for 8 bits, 3 for 16 bits.
  neg.pixelType = bytesPer == 1 ? 1 : 3;
  const int depth = bytesPer == 1 ? CV_8U : CV_16U;
  cv::Mat raw(static_cast<int>(height), static_cast<int>(width), CV_MAKETYPE(depth, static_cast<int>(spp)));

  // One rectangle of the file (a strip or a tile, `w` samples-pixels wide and
  // `h` rows high, row pitch `pitch`) into the raw at (x, y), clipped.
  auto copyStored = [&](uint64_t offset, uint64_t available, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    const uint64_t pitch = uint64_t(w) * spp * bytesPer;
    // Tiles may reach past the right and bottom edges, so rows and columns are cut to what the raw
    // still holds. Both are at least 1, since the callers start each rectangle inside the raw.
    const uint32_t rows = std::min(h, height - y);
    const uint32_t cols = std::min(w, width - x);
    // The last row needs just its visible part. For a 256 × 256 tile of 16-bit samples with 160
    // columns inside the raw, that is 512 × 255 + 320 = 130880 bytes, not 131072.
    const uint64_t need = pitch * (rows - 1) + uint64_t(cols) * spp * bytesPer;
    if (need > available) Fail("strip or tile shorter than its pixels");
    // Compared by subtraction, because offset + need could wrap around for a damaged offset.
    if (offset > file.size() || need > file.size() - offset) Fail("strip or tile past the end of the file");
    for (uint32_t r = 0; r < rows; ++r) {
      std::memcpy(raw.ptr(static_cast<int>(y + r)) + uint64_t(x) * spp * bytesPer,
                  file.data() + offset + r * pitch, uint64_t(cols) * spp * bytesPer);
    }
  };
  // The same rectangle stored as one lossless-JPEG stream, whose samples run
  // row by row through the rectangle whatever the stream's own line shape.
  auto copyLossless = [&](uint64_t offset, uint64_t available, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    // The whole stream has to lie in the file before the decoder gets a pointer to it.
    if (offset > file.size() || available > file.size() - offset) Fail("strip or tile past the end of the file");
    const uint64_t pitch = uint64_t(w) * spp;
    const ljpeg::Image img = ljpeg::Decode(file.data() + offset, static_cast<size_t>(available), pitch * h);
    const uint32_t rows = std::min(h, height - y);
    const uint32_t cols = std::min(w, width - x);
    // A stream that decodes to fewer samples than the rectangle needs would make the copy below
    // read past the end of the vector.
    if (img.samples.size() < pitch * (rows - 1) + uint64_t(cols) * spp) Fail("strip or tile shorter than its pixels");
    for (uint32_t r = 0; r < rows; ++r) {
      std::memcpy(raw.ptr<uint16_t>(static_cast<int>(y + r)) + uint64_t(x) * spp, img.samples.data() + r * pitch,
                  uint64_t(cols) * spp * sizeof(uint16_t));
    }
  };
  auto copy = [&](uint64_t offset, uint64_t available, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    if (lossless) copyLossless(offset, available, x, y, w, h);
    else copyStored(offset, available, x, y, w, h);
  };
  const Entry* tileOffsets = ifd.find(tag::kTileOffsets);
  if (tileOffsets) {
    const uint32_t tw = uintOr(ifd, tag::kTileWidth, 0), tl = uintOr(ifd, tag::kTileLength, 0);
    if (tw == 0 || tl == 0 || tw > (1u << 16) || tl > (1u << 16)) Fail("tile size out of range");
    const Entry* counts = ifd.find(tag::kTileByteCounts);
    if (!counts) Fail("tiles without byte counts");
    // Rounded up, so a partly filled tile at an edge counts: 4000 columns in tiles of 256 give
    // 4255 / 256 = 16 across. Tile 17 then starts at x = 256, y = 256.
    const uint64_t across = (width + tw - 1) / tw, down = (height + tl - 1) / tl;
    if (tileOffsets->count < across * down || counts->count < across * down) Fail("too few tiles");
    for (uint64_t t = 0; t < across * down; ++t) {
      copy(tileOffsets->Uint(t), counts->Uint(t), static_cast<uint32_t>((t % across) * tw),
           static_cast<uint32_t>((t / across) * tl), tw, tl);
    }
  } else {
    const Entry* offsets = ifd.find(tag::kStripOffsets);
    const Entry* counts = ifd.find(tag::kStripByteCounts);
    if (!offsets || !counts) Fail("raw without strips or tiles");
    uint32_t rps = uintOr(ifd, tag::kRowsPerStrip, height);
    // A missing, zero or oversized value means one strip for the whole image. Cutting it to the
    // height also keeps the rounding below from overflowing.
    if (rps == 0 || rps > height) rps = height;
    // For 3000 rows in strips of 128 this gives 24. The last one starts at row 2944 and holds 56
    // rows, to which the copy cuts it.
    const uint64_t strips = (height + rps - 1) / rps;
    if (offsets->count < strips || counts->count < strips) Fail("too few strips");
    for (uint64_t s = 0; s < strips; ++s) {
      copy(offsets->Uint(s), counts->Uint(s), 0, static_cast<uint32_t>(s * rps), width, rps);
    }
  }
  // Stored 16-bit samples were copied in the file's byte order and are swapped once everything is
  // in place. Lossless-JPEG samples are left out, as the decoder already delivers them as numbers.
  if (bits == 16 && !lossless && file.bigEndian()) {
    cv::parallel_for_(cv::Range(0, raw.rows), [&](const cv::Range& rows) {
      for (int y = rows.start; y < rows.end; ++y) {
        auto* p = raw.ptr<uint16_t>(y);
        for (size_t i = 0; i < size_t(raw.cols) * spp; ++i) p[i] = tiff::Swap(p[i]);
      }
    });
  }
  neg.raw = raw;
}

// Checks of the tags the reader relies on, so that a damaged file fails at
// Read and never later.
void checkTags(const DngNegative& neg) {
  // Needs neg.raw, so readRaw has to run first.
  const int w = neg.raw.cols, h = neg.raw.rows;
  if (const Entry* a = neg.find(tag::kActiveArea)) {
    if (a->count != 4) Fail("ActiveArea without four values");
    const uint32_t top = a->Uint(0), left = a->Uint(1), bottom = a->Uint(2), right = a->Uint(3);
    if (top >= bottom || left >= right || bottom > uint32_t(h) || right > uint32_t(w)) {
      Fail("ActiveArea outside the raw");
    }
  }
  uint32_t rows = 1, cols = 1;
  if (const Entry* d = neg.find(tag::kBlackLevelRepeatDim)) {
    if (d->count != 2) Fail("BlackLevelRepeatDim without two values");
    rows = d->Uint(0);
    cols = d->Uint(1);
    // GetBlackLevel takes remainders by these two numbers, so zero must not get through.
    if (rows < 1 || cols < 1 || rows > 16 || cols > 16) Fail("BlackLevelRepeatDim out of range");
  }
  if (const Entry* b = neg.find(tag::kBlackLevel)) {
    // One value for each block position and plane, the layout GetBlackLevel indexes.
    if (!b->numeric() || b->count < rows * cols * uint32_t(neg.raw.channels())) Fail("BlackLevel too short");
  }
  // The getters read value 0 of these tags straight away, so an empty or non-numeric entry has to
  // be refused here. An absent tag is fine.
  for (uint16_t t : {tag::kWhiteLevel, tag::kAsShotNeutral, tag::kColorMatrix1, tag::kColorMatrix2,
                     tag::kCalibrationIlluminant1, tag::kCalibrationIlluminant2, tag::kOrientation}) {
    const Entry* e = neg.find(t);
    if (e && (!e->numeric() || e->count == 0)) Fail("tag " + std::to_string(t) + " of a wrong type");
  }
  if (const Entry* e = neg.find(tag::kCfaRepeatPatternDim)) {
    if (e->count != 2 || e->Uint(0) < 1 || e->Uint(1) < 1 || e->Uint(0) > 16 || e->Uint(1) > 16) {
      Fail("CFARepeatPatternDim out of range");
    }
    const Entry* p = neg.find(tag::kCfaPattern);
    // A missing pattern is accepted, and GetBayerPattern then reports an unknown layout. A present
    // one must cover the whole repeat block.
    if (p && p->count < e->Uint(0) * e->Uint(1)) Fail("CFAPattern too short");
  }
  for (uint16_t t : {tag::kIsoSpeedRatings, tag::kExposureTime, tag::kFNumber}) {
    const Entry* e = neg.findExif(t);
    if (e && (!e->numeric() || e->count == 0)) Fail("Exif tag " + std::to_string(t) + " of a wrong type");
  }
}

// Reads numbers in sequence from an opcode list, which DNG stores big-endian whatever the byte
// order of the file. It keeps a reference, so the vector must outlive the reader. Reads past the
// end fail instead of returning a value.
class BigEndianReader {
 public:
  BigEndianReader(const std::vector<uint8_t>& d) : d_(d) {}
  uint32_t U32() {
    need(4);
    uint32_t v;
    std::memcpy(&v, d_.data() + at_, 4);
    at_ += 4;
    return tiff::Swap(v);
  }
  double F64() {
    need(8);
    uint64_t v;
    std::memcpy(&v, d_.data() + at_, 8);
    at_ += 8;
    return std::bit_cast<double>(tiff::Swap(v));
  }
  float F32() { return std::bit_cast<float>(U32()); }
  void Skip(uint64_t n) {
    need(n);
    at_ += n;
  }
  uint64_t left() const { return d_.size() - at_; }

 private:
  void need(uint64_t n) const {
    // at_ moves just after this check has passed and so does not exceed the size, which means the
    // subtraction cannot wrap.
    if (n > d_.size() - at_) Fail("opcode list cut short");
  }
  const std::vector<uint8_t>& d_;
  size_t at_ = 0;
};

}  // namespace

// Null means the tag is absent; callers test for that before using the entry.
const Entry* DngNegative::find(uint16_t t) const {
  auto it = main.find(t);
  return it == main.end() ? nullptr : &it->second;
}

const Entry* DngNegative::findExif(uint16_t t) const {
  auto it = exif.find(t);
  return it == exif.end() ? nullptr : &it->second;
}

// Builds a negative or throws; no half-filled one is returned. The steps depend on their order:
// the raw IFD must be known before the tags are merged, and the pixels must be read before
// checkTags and the digest can be compared.
std::unique_ptr<DngNegative> DngNegative::Parse(const uint8_t* data, size_t size) {
  tiff::File file(data, size);
  const tiff::Ifd& ifd0 = file.chain().front();
  // Tells a TIFF that is not a DNG from a damaged one, as ReadMemory returns a separate code for
  // it.
  if (!ifd0.find(tag::kDngVersion)) throw DngException(kDngErrorBadFormat, "TIFF without DNGVersion");
  // The raw is the image of NewSubFileType 0: IFD 0, a SubIFD of it, or a
  // later IFD of the chain.
  std::vector<tiff::Ifd> candidates = {ifd0};
  if (const Entry* sub = ifd0.find(tag::kSubIfds)) {
    // At most 64 SubIFDs are followed, so a damaged count cannot start an endless run of reads.
    for (uint32_t i = 0; i < sub->count && i < 64; ++i) candidates.push_back(file.ReadIfd(sub->Uint(i)));
  }
  for (size_t i = 1; i < file.chain().size(); ++i) candidates.push_back(file.chain()[i]);
  // Points into candidates, which must not grow from here on, as that would move its elements.
  const tiff::Ifd* rawIfd = nullptr;
  for (const tiff::Ifd& c : candidates) {
    // A missing NewSubFileType counts as 0, and the first match wins, with IFD 0 tried before its
    // SubIFDs and the later IFDs of the chain.
    if (uintOr(c, tag::kNewSubFileType, 0) == 0) {
      rawIfd = &c;
      break;
    }
  }
  if (!rawIfd) throw DngException(kDngErrorBadFormat, "DNG without a raw image");
  auto neg = std::make_unique<DngNegative>();
  // The raw IFD comes second, so its value replaces that of IFD 0 where both hold the same tag.
  for (const tiff::Ifd* from : {&ifd0, rawIfd}) {
    for (const auto& [t, e] : from->tags) {
      // Entries of the IFD pointer type are dropped as well, since their offsets mean nothing in a
      // newly written file.
      if (!kLayoutTags.count(t) && e.type != tiff::kIfd) neg->main[t] = e;
    }
  }
  if (const Entry* exifAt = ifd0.find(tag::kExifIfd)) {
    if (exifAt->count < 1) Fail("Exif pointer without a value");
    neg->exif = file.ReadIfd(exifAt->Uint(0)).tags;
    // Removed by number because the pointer may be stored as a plain integer, which the type test
    // on the next line would miss.
    neg->exif.erase(tag::kInteropIfd);  // pointers into the old file
    std::erase_if(neg->exif, [](const auto& kv) { return kv.second.type == tiff::kIfd; });
  }
  if (const Entry* gpsAt = ifd0.find(tag::kGpsIfd)) {
    if (gpsAt->count < 1) Fail("GPS pointer without a value");
    neg->gps = file.ReadIfd(gpsAt->Uint(0)).tags;
    std::erase_if(neg->gps, [](const auto& kv) { return kv.second.type == tiff::kIfd; });
  }
  readRaw(file, *rawIfd, *neg);
  checkTags(*neg);
  neg->GainMaps();  // a damaged opcode list fails here, not later
  // Looked up in the raw IFD itself, since the merge above leaves the digest out. The comparison
  // runs over the decoded pixels, so it also catches a wrong decode.
  if (const Entry* digest = rawIfd->find(tag::kNewRawImageDigest)) {
    if (digest->data.size() != 16) Fail("NewRawImageDigest of a wrong size");
    const auto ours = RawImageDigest(neg->raw);
    if (std::memcmp(ours.data(), digest->data.data(), 16) != 0) Fail("raw image digest does not match");
  }
  return neg;
}

// Walks opcode list 2: a count, then for each opcode an id, a version, flags, a byte length and
// the parameters. Id 9 is the gain map, and others are skipped by their length. A file without the
// list gives an empty vector. A count larger than the list really holds ends in a failure from the
// reader, since each opcode takes at least 16 bytes.
std::vector<GainMapOpcode> DngNegative::GainMaps() const {
  std::vector<GainMapOpcode> maps;
  const Entry* list = find(tag::kOpcodeList2);
  if (!list) return maps;
  BigEndianReader r(list->data);
  const uint32_t count = r.U32();
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t id = r.U32();
    r.U32();  // DNG version of the opcode
    r.U32();  // flags
    const uint32_t bytes = r.U32();
    if (bytes > r.left()) Fail("opcode parameters past the end of the list");
    if (id != 9) {
      LLOG(VERBOSE) << "opcode " << id << " of opcode list 2 is not a gain map: skipped";
      r.Skip(bytes);
      continue;
    }
    // The fixed part is ten 32-bit fields, four doubles and the plane count: 40 + 32 + 4 = 76
    // bytes.
    if (bytes < 76) Fail("gain map opcode too short");
    GainMapOpcode m;
    m.top = r.U32();
    m.left = r.U32();
    r.U32();  // bottom
    r.U32();  // right
    r.U32();  // plane
    r.U32();  // planes
    r.U32();  // row pitch
    r.U32();  // column pitch
    m.rows = r.U32();
    m.cols = r.U32();
    r.F64();  // spacing and origin: the grid spans the whole image
    r.F64();
    r.F64();
    r.F64();
    m.planes = r.U32();
    // The limits of 65536 on rows and columns keep this product inside 64 bits. A grid of 17 × 13
    // with one plane has 221 values and needs 884 bytes after the fixed part. The test comes
    // before the resize, so a false size cannot claim memory.
    const uint64_t values = uint64_t(m.rows) * m.cols * m.planes;
    if (m.rows == 0 || m.cols == 0 || m.planes == 0 || values > (bytes - 76) / 4 ||
        m.rows > 65536 || m.cols > 65536) {
      Fail("gain map of a size its opcode does not hold");
    }
    m.gains.resize(values);
    for (float& g : m.gains) g = r.F32();
    // Steps over bytes left after the gains, so that the next opcode is read from its own start.
    r.Skip(bytes - 76 - values * 4);
    maps.push_back(std::move(m));
  }
  return maps;
}

// MD5 over the samples row by row, without padding between rows. 8-bit samples are widened to 16
// bits, low byte first, so 200 is hashed as the bytes 200, 0. Parse and Serialize both use it, so
// a change here would make files written before fail the check on reading.
std::array<uint8_t, 16> RawImageDigest(const cv::Mat& raw) {
  tiff::Md5 md5;
  const size_t samples = size_t(raw.cols) * raw.channels();
  const bool wide = raw.elemSize1() > 2;
  std::vector<uint8_t> row(samples * (wide ? 4 : 2));
  for (int y = 0; y < raw.rows; ++y) {
    const uint8_t* p = raw.ptr(y);
    if (raw.elemSize1() == 1) {
      for (size_t i = 0; i < samples; ++i) {
        row[2 * i] = p[i];
        row[2 * i + 1] = 0;
      }
    } else {
      std::memcpy(row.data(), p, row.size());  // 16 and 32 bits: already little-endian
    }
    md5.Update(row.data(), row.size());
  }
  return md5.Final();
}

// The oldest DNG version a reader must know for what is written: 1.1 for an
// integer mosaic or linear raw, 1.3 once an opcode list is present, 1.4 for
// floating-point samples.
static std::vector<uint8_t> BackwardVersionFor(const tiff::Tags& tags, int32_t pixelType) {
  if (pixelType == 11) return {1, 4, 0, 0};
  for (uint16_t t : {tag::kOpcodeList1, tag::kOpcodeList2, tag::kOpcodeList3}) {
    if (tags.count(t)) return {1, 3, 0, 0};
  }
  return {1, 1, 0, 0};
}

// Lays out the new file as header and IFDs followed directly by the pixel rows. It works on a copy
// of the main tags, so the negative itself stays unchanged and can be written again.
std::vector<uint8_t> DngNegative::Serialize() const {
  if (raw.empty()) throw DngException(kDngErrorUnknown, "no raw image to write");
  const int planes = raw.channels();
  const uint32_t bits = static_cast<uint32_t>(raw.elemSize1() * 8);
  tiff::Tags tags = main;
  tags[tag::kNewSubFileType] = Entry::Longs({0});
  tags[tag::kImageWidth] = Entry::Longs({static_cast<uint32_t>(raw.cols)});
  tags[tag::kImageLength] = Entry::Longs({static_cast<uint32_t>(raw.rows)});
  tags[tag::kBitsPerSample] = Entry::Shorts(std::vector<uint16_t>(planes, static_cast<uint16_t>(bits)));
  tags[tag::kCompression] = Entry::Shorts({1});
  // One plane is written as a colour filter mosaic (32803), several as linear raw (34892).
  tags[tag::kPhotometric] = Entry::Shorts({static_cast<uint16_t>(planes == 1 ? 32803 : 34892)});
  tags[tag::kSamplesPerPixel] = Entry::Shorts({static_cast<uint16_t>(planes)});
  tags[tag::kPlanarConfiguration] = Entry::Shorts({1});
  // 3 marks floating-point samples; without the tag a TIFF reader takes unsigned integers.
  if (pixelType == 11) tags[tag::kSampleFormat] = Entry::Shorts(std::vector<uint16_t>(planes, 3));
  tags[tag::kDngVersion] = Entry::Bytes(tiff::kByte, {1, 4, 0, 0});
  // Reads the copied tags, so a negative whose opcode lists were cleared gets the lower version.
  tags[tag::kDngBackwardVersion] = Entry::Bytes(tiff::kByte, BackwardVersionFor(tags, pixelType));
  // The written file has no preview: PreviewApplicationName ..
  // PreviewDateTime described one of the file that was read.
  for (uint16_t t = 50966; t <= 50971; ++t) tags.erase(t);
  // Computed afresh from the current pixels, because the raw may have been replaced since it was
  // read.
  const auto digest = RawImageDigest(raw);
  tags[tag::kNewRawImageDigest] = Entry::Bytes(tiff::kByte, std::vector<uint8_t>(digest.begin(), digest.end()));
  const uint64_t rowBytes = uint64_t(raw.cols) * raw.elemSize();
  // Strips of about 256 KiB, never more rows than the image has (some
  // readers refuse a strip taller than the image).
  const uint32_t rowsPerStrip = static_cast<uint32_t>(
      std::min<uint64_t>(uint64_t(raw.rows), std::max<uint64_t>(1, (256u << 10) / rowBytes)));
  // A row of 4000 16-bit samples takes 8000 bytes, so a strip holds 262144 / 8000 = 32 rows. A row
  // longer than 256 KiB would give 0, which is raised to 1.
  tags[tag::kRowsPerStrip] = Entry::Longs({rowsPerStrip});
  std::vector<uint8_t> out = tiff::WriteTiffHeaderAndIfds(tags, {{tag::kExifIfd, &exif}, {tag::kGpsIfd, &gps}}, rowBytes * raw.rows, rowsPerStrip,
                                                          rowBytes, static_cast<uint32_t>(raw.rows));
  // Pixel data starts right at the end of the header block, where the strip offsets written into
  // that block must point.
  const size_t head = out.size();
  out.resize(head + rowBytes * raw.rows);
  // Copied row by row, so the strips follow one another without gaps even if the matrix has
  // padding between its rows.
  for (int y = 0; y < raw.rows; ++y) std::memcpy(out.data() + head + y * rowBytes, raw.ptr(y), rowBytes);
  return out;
}

}  // namespace rir
