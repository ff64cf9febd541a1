/*
 * Holds one DNG as an in-memory negative, through which callers read and change the pixels and
 * metadata before writing the file back. Read or ReadMemory has to succeed first, because the
 * accessors reach the negative through need(), which throws while there is none. Getters decode
 * tags of the negative's main and Exif maps into plain numbers or a DngImageParams record, and
 * setters replace those tags in memory. Nothing reaches the disk until Write, which builds the
 * whole file and then swaps it in by a rename. Reads report failure as a code plus readError,
 * while Write reports it by throwing.
 */
#include "rir/dng.h"

#include "knifebase/AsideFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>


#include "dng_negative.h"
#include "knifebase/AsideFile.h"
#include "llog/llog.h"

namespace rir {

using tiff::Entry;

DngException::DngException(int32_t code, std::string reason) : code_(code), reason_(std::move(reason)) {}

namespace {

// TIFF Orientation values 1..9 to the record's codes (index = value).
constexpr int32_t kOrientationFromTiff[10] = {0, 0, 4, 2, 6, 7, 1, 5, 3, 8};
// The record's codes 0..8 back to TIFF Orientation values.
constexpr uint16_t kTiffFromOrientation[9] = {1, 6, 3, 8, 2, 7, 4, 5, 9};
// First CFA row (colour of column 0, column 1) of each layout code 0..3.
constexpr uint8_t kPatterns[4][4] = {{1, 0, 2, 1}, {0, 1, 1, 2}, {2, 1, 1, 0}, {1, 2, 0, 1}};

// A light source other than these two gives 0, which stands for an unknown temperature in the
// record.
float temperatureOf(uint32_t lightSource) {
  switch (lightSource) {
    case 17: return 2850.0f;  // standard light A
    case 21: return 6500.0f;  // D65
    default: return 0.0f;
  }
}

// The inverse of temperatureOf, so the comparison is exact: 6500 gives 21, while 6504 gives 0, the
// Exif code for an unknown light source.
uint16_t lightSourceOf(float kelvin) {
  if (kelvin == 2850.0f) return 17;
  if (kelvin == 6500.0f) return 21;
  return 0;
}

// The size comes from seeking to the end. An empty file gives an empty vector without a read, and
// the parser then decides what to make of it.
std::vector<uint8_t> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DngException(kDngErrorReadFile, "cannot open " + path);
  in.seekg(0, std::ios::end);
  const std::streamoff n = in.tellg();
  // tellg gives -1 when the position cannot be had, and that must not be turned into a vector
  // size.
  if (n < 0) throw DngException(kDngErrorReadFile, "cannot read " + path);
  in.seekg(0);
  std::vector<uint8_t> data(static_cast<size_t>(n));
  if (n > 0 && !in.read(reinterpret_cast<char*>(data.data()), n)) {
    throw DngException(kDngErrorReadFile, "cannot read " + path);
  }
  return data;
}

// Writes the bytes to a file of this writer's own beside `path` and renames
// it over `path` once it is complete on disk; the old file stays as it was
// until then, and a killed writer's file is removed by the next writer.
void writeAside(const std::string& path, const std::vector<uint8_t>& bytes) {
  knife::AsideFile aside;
  if (!aside.Create(path)) throw DngException(kDngErrorUnknown, "cannot create a file beside " + path + ": " + std::strerror(errno));
  const int fd = ::open(aside.path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  int err = fd < 0 ? errno : 0;
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop goes on from `done`, with at most 1 MiB a
  // call. EINTR repeats the same piece. A result of 0 counts as an I/O error, since the loop would
  // otherwise spin without progress.
  while (err == 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, std::min<size_t>(bytes.size() - done, 1u << 20));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // The data must be on disk before Commit renames the file; otherwise a power cut could leave the
  // new name on incomplete contents.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  // The descriptor is closed after a failed write too, and the first error is the one kept for the
  // message.
  if (fd >= 0 && ::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && !aside.Commit()) err = errno;
  if (err == 0) {  // the rename itself reaches the disk
    // For "a/b.dng" this gives "a/", for a bare "b.dng" the current directory. A failure to open
    // or sync the directory is not reported, because the file is already complete under its final
    // name.
    const std::string dir = path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/') + 1);
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  if (err != 0) throw DngException(kDngErrorUnknown, "cannot write " + path + ": " + std::strerror(err));
}

}  // namespace

Dng::Dng() = default;
// The code Read returns is dropped here, so a caller learns of a failure from readError or from
// the first accessor that throws.
Dng::Dng(const std::string& path) { Read(path); }
Dng::~Dng() = default;

// It is const yet hands out a mutable negative, so getters and setters can share the same check.
DngNegative& Dng::need() const {
  if (!negative) throw DngException(kDngErrorUnknown, "no DNG has been read");
  return *negative;
}

// The catch is there for slurp's failures. ReadMemory turns its own exceptions into codes, so its
// kDngErrorBadFormat passes through unchanged.
int32_t Dng::Read(const std::string& path) {
  try {
    const std::vector<uint8_t> data = slurp(path);
    return ReadMemory(data.data(), data.size(), path);
  } catch (const DngException& e) {
    LLOG(ERROR) << "Error loading DNG file:" << path;
    LLOG(VERBOSE) << e.reason();
    readError = e.reason();
    return kDngErrorReadFile;
  }
}

int32_t Dng::ReadMemory(const uint8_t* data, size_t size, const std::string& name) {
  try {
    // Parse throws before the assignment takes place, so a failed read leaves an earlier negative
    // as it was. readError then tells that the latest read did not succeed.
    negative = DngNegative::Parse(data, size);
    readError.clear();
    return 0;
  } catch (const DngException& e) {
    readError = e.reason();
    // A file that is simply no usable DNG gets its own code and a quiet log line; other failures
    // fall through to the error log below.
    if (e.code() == kDngErrorBadFormat) {
      LLOG(VERBOSE) << name << ": " << e.reason();
      return kDngErrorBadFormat;
    }
  } catch (const std::exception& e) {  // allocation failures and the like
    readError = e.what();
  }
  LLOG(ERROR) << "Error loading DNG file:" << name;
  LLOG(VERBOSE) << readError;
  return kDngErrorReadFile;
}

int32_t Dng::Write(const std::string& path) {
  // Serialize finishes before the destination is touched, so a negative that cannot be written
  // leaves the old file alone.
  writeAside(path, need().Serialize());
  return 0;
}

std::vector<uint8_t> Dng::WriteMemory() const { return need().Serialize(); }

// Returns a copy the caller may change freely. The depth follows pixelType and not the stored
// matrix: a CV_16S image given to SetRawImage is kept as type 3 and comes back as CV_16U with the
// same bits, so -1 reads as 65535. Floating-point raws (type 11) give an empty matrix.
cv::Mat Dng::GetRawImage() const {
  const DngNegative& n = need();
  int depth;
  switch (n.pixelType) {
    case 1: depth = CV_8U; break;
    case 3: depth = CV_16U; break;
    case 8: depth = CV_16S; break;
    case 4: depth = CV_32S; break;
    default: return cv::Mat();  // other pixel types are not handed out
  }
  const int planes = n.raw.channels();
  cv::Mat out(n.raw.rows, n.raw.cols, CV_MAKETYPE(depth, planes));
  std::memcpy(out.data, n.raw.data, out.total() * out.elemSize());  // the raw is always continuous
  if (planes == 3) {  // RGB to BGR; a channel swap serves every depth (cvtColor has no 32-bit integers)
    cv::Mat bgr(out.size(), out.type());
    // Pairs of source and target channel: 0 to 2, 1 to 1, 2 to 0.
    const int order[] = {0, 2, 1, 1, 2, 0};
    cv::mixChannels(&out, 1, &bgr, 1, order, 3);
    return bgr;
  }
  return out;
}

// Replaces the pixels and rewrites the tags that depend on the image size. The input is checked
// before anything changes, so a refused image leaves the negative intact.
void Dng::SetRawImage(const cv::Mat& raw) {
  DngNegative& n = need();
  int32_t type;
  switch (raw.depth()) {
    case CV_8U: type = 1; break;
    case CV_16U: case CV_16S: type = 3; break;
    case CV_32S: type = 4; break;
    case CV_32F: type = 11; break;
    default: type = -1;
  }
  if (type < 0 || raw.empty() || raw.dims != 2) throw DngException(kDngErrorUnknown, "unsupported raw image");
  // Taken before n.raw is replaced, because the comparison below needs the old size.
  const cv::Size oldRaw = n.raw.empty() ? cv::Size() : cv::Size(n.raw.cols, n.raw.rows);
  width = raw.cols;
  height = raw.rows;
  pixelType = type;
  // A view into a larger matrix is copied row by row.
  n.raw = raw.clone();
  n.pixelType = type;
  // GetWhiteLevel falls back on this depth when the file has no WhiteLevel tag.
  n.bitsPerSample = static_cast<uint32_t>(raw.elemSize1() * 8);
  const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  if (!oldRaw.empty() && oldRaw != cv::Size(raw.cols, raw.rows)) {
    // Entries sized or worded for the old raw: per-column and per-row black
    // deltas, the row interleave, and a description that may give its shape.
    for (uint16_t t : {tag::kBlackLevelDeltaH, tag::kBlackLevelDeltaV, tag::kRowInterleaveFactor,
                       tag::kImageDescription})
      n.main.erase(t);
  }
  // The order is top, left, bottom, right, so height comes before width here, while the size tags
  // below take width first. An area kept from a larger raw would make checkTags refuse the written
  // file: 3000 rows with a bottom of 4000 lie outside the raw.
  n.main[tag::kActiveArea] = Entry::Longs({0, 0, h, w});
  n.main.erase(tag::kMaskedAreas);  // they named pixels of the old image
  n.main[tag::kOriginalDefaultFinalSize] = Entry::Longs({w, h});
  n.main[tag::kOriginalBestQualityFinalSize] = Entry::Longs({w, h});
  n.main[tag::kOriginalDefaultCropSize] = Entry::Rationals({double(w), double(h)});
  n.main[tag::kDefaultCropSize] = Entry::Rationals({double(w), double(h)});
  n.main[tag::kDefaultCropOrigin] = Entry::Rationals({0, 0});
  n.main[tag::kCfaPlaneColor] = Entry::Bytes(tiff::kByte, {0, 1, 2});
}

// Tells the layout from the first two colours of the first CFA row, mapped through CFAPlaneColor.
// A pattern starting 1, 0 with the plain colour order 0, 1, 2 is green, red and gives 0 (GRBG).
// Without CFA data, or for a photometric value other than 32803, the result is 4.
int32_t Dng::GetBayerPattern() const {
  const DngNegative& n = need();
  const Entry* dim = n.find(tag::kCfaRepeatPatternDim);
  const Entry* pattern = n.find(tag::kCfaPattern);
  if (n.photometric != 32803 || !dim || !pattern) return 4;
  uint8_t colour[3] = {0, 1, 2};
  if (const Entry* pc = n.find(tag::kCfaPlaneColor)) {
    for (uint32_t i = 0; i < 3 && i < pc->count; ++i) colour[i] = pc->data[i];
  }
  // Colour codes above 2 become 9, which matches none of the layouts below and so ends in 4.
  auto at = [&](size_t i) -> int { return pattern->data[i] < 3 ? colour[pattern->data[i]] : 9; };
  // With a one-column pattern the colour repeats, so a equals b and no layout matches.
  const int a = at(0), b = dim->Uint(1) > 1 ? at(1) : at(0);
  if (a == 1 && b == 0) return 0;
  if (a == 1 && b == 2) return 3;
  if (a == 2 && b == 1) return 2;
  if (a == 0 && b == 1) return 1;
  LLOG(ERROR) << "unkown bayer pattern!";
  return 4;
}

// Code 4 (unknown) and codes out of range leave the CFA tags alone, so handing back a record whose
// layout was not recognised does no damage to them.
void Dng::SetBayerPattern(int32_t code) {
  DngNegative& n = need();
  if (code < 0 || code > 3 || n.photometric != 32803 || !n.find(tag::kCfaRepeatPatternDim)) return;
  n.main[tag::kCfaRepeatPatternDim] = Entry::Shorts({2, 2});
  // The two pointers are a range of four bytes. For code 2 they are 2, 1, 1, 0, that is BGGR.
  n.main[tag::kCfaPattern] = Entry::Bytes(tiff::kByte, {kPatterns[code], kPatterns[code] + 4});
  // kPatterns holds colour codes directly, so the plane order must be the plain one; a different
  // order left from the file would make GetBayerPattern read other colours back.
  n.main[tag::kCfaPlaneColor] = Entry::Bytes(tiff::kByte, {0, 1, 2});
}

// Spreads the file's repeat block over a 2 × 2 cell. With a 1 × 1 block all four positions take
// value 0; with 1 × 2, position 2 wraps to row 0, column 0. For several planes the first plane's
// value is taken: position 3 of a 2 × 2 block with 3 planes reads value 9. checkTags refuses zero
// repeat sizes at Read, which the remainders below rely on.
std::array<float, 4> Dng::GetBlackLevel() const {
  const DngNegative& n = need();
  std::array<float, 4> out = {0, 0, 0, 0};
  const Entry* b = n.find(tag::kBlackLevel);
  if (!b) return out;
  uint32_t rows = 1, cols = 1;
  if (const Entry* d = n.find(tag::kBlackLevelRepeatDim)) {
    rows = d->Uint(0);
    cols = d->Uint(1);
  }
  const uint32_t planes = static_cast<uint32_t>(n.raw.channels());
  for (uint32_t k = 0; k < 4; ++k) {
    const uint32_t r = (k / 2) % rows, c = (k % 2) % cols;
    out[k] = static_cast<float>(b->Real((r * cols + c) * planes));
  }
  return out;
}

// Writes the values in the order GetBlackLevel indexes them: row, column, then plane. The level of
// a position is repeated for its planes, so a 3-plane raw gets 12 values.
void Dng::SetBlackLevel(const float blackLevel[4]) {
  DngNegative& n = need();
  const int planes = n.raw.channels();
  std::vector<double> v;
  for (int k = 0; k < 4; ++k) {
    for (int p = 0; p < planes; ++p) v.push_back(blackLevel[k]);
  }
  n.main[tag::kBlackLevelRepeatDim] = Entry::Shorts({2, 2});
  n.main[tag::kBlackLevel] = Entry::Rationals(v);
}

// Without the tag the white level is the largest value of the sample depth: 14 bits give 16383.
// The shift is done in 64 bits because a 32-bit depth would overflow a 32-bit one.
float Dng::GetWhiteLevel() const {
  const DngNegative& n = need();
  if (const Entry* w = n.find(tag::kWhiteLevel)) return static_cast<float>(w->Real(0));
  return static_cast<float>((1ull << std::min<uint32_t>(n.bitsPerSample, 32)) - 1);
}

void Dng::SetWhiteLevel(float whiteLevel) {
  DngNegative& n = need();
  // The fraction is dropped, so 1023.7 becomes 1023. Limits are applied before the cast, because
  // casting a double outside the range of uint32_t is undefined.
  const double t = std::trunc(static_cast<double>(whiteLevel));
  const uint32_t w = t <= 0 ? 0 : t >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(t);
  n.main[tag::kWhiteLevel] = Entry::Longs(std::vector<uint32_t>(n.raw.channels(), w));
}

// Clears the matrix block first, so values from an earlier use of the record do not survive. With
// two matrices both flags are set, but colorMatrix2 and its temperature stay 0, which
// SetColorMatrix takes as a sign to keep the file's first matrix.
void Dng::GetColorMatrix(DngImageParams& block) const {
  const DngNegative& n = need();
  block.hasColorMatrix1 = block.hasColorMatrix2 = false;
  std::fill(std::begin(block.colorMatrix1), std::end(block.colorMatrix1), 0.0f);
  std::fill(std::begin(block.colorMatrix2), std::end(block.colorMatrix2), 0.0f);
  block.colorTemperature1 = block.colorTemperature2 = 0;
  const Entry* m1 = n.find(tag::kColorMatrix1);
  const Entry* m2 = n.find(tag::kColorMatrix2);
  // The matrix has three columns and needs at least two rows. Six values fill the first two rows
  // and leave the third 0; of twelve, the first nine are used.
  block.hasColorMatrix1 = m1 && m1->count % 3 == 0 && m1->count / 3 > 1;
  block.hasColorMatrix2 = block.hasColorMatrix1 && m2 && m2->count == m1->count;
  auto illuminant = [&](uint16_t t) {
    const Entry* e = n.find(t);
    return e ? temperatureOf(static_cast<uint32_t>(e->Real(0))) : 0.0f;
  };
  auto copyRows = [&](const Entry* m) {
    for (uint32_t i = 0; i < 9; ++i) block.colorMatrix1[i] = i < m->count ? static_cast<float>(m->Real(i)) : 0.0f;
  };
  if (block.hasColorMatrix1) {
    copyRows(m1);
    block.colorTemperature1 = illuminant(tag::kCalibrationIlluminant1);
  }
  if (block.hasColorMatrix2) {  // slot 1 ends up with the last matrix
    copyRows(m2);
    block.colorTemperature1 = illuminant(tag::kCalibrationIlluminant2);
  }
}

// Writes the block to one or two matrix and illuminant pairs. A record just filled by
// GetColorMatrix from a two-matrix file rewrites ColorMatrix2 and leaves ColorMatrix1 alone.
// Without hasColorMatrix1 both pairs are removed.
void Dng::SetColorMatrix(const DngImageParams& block) {
  DngNegative& n = need();
  auto write = [&](const float* m, float kelvin, uint16_t matrixTag, uint16_t illuminantTag) {
    n.main[matrixTag] = Entry::SRationals(std::vector<double>(m, m + 9));
    n.main[illuminantTag] = Entry::Shorts({lightSourceOf(kelvin)});
  };
  if (!block.hasColorMatrix1) {
    for (uint16_t t : {tag::kColorMatrix1, tag::kCalibrationIlluminant1, tag::kColorMatrix2,
                       tag::kCalibrationIlluminant2}) {
      n.main.erase(t);
    }
    return;
  }
  // Slot 1 goes back where GetColorMatrix takes it from: the profile's last
  // matrix. With two matrices, a non-zero slot 2 is the first one; a zero
  // slot 2 (as GetColorMatrix leaves it) keeps the file's first matrix.
  const bool slot2 = std::any_of(std::begin(block.colorMatrix2), std::end(block.colorMatrix2),
                                 [](float v) { return v != 0.0f; });
  if (block.hasColorMatrix2 && (slot2 || n.find(tag::kColorMatrix1))) {
    write(block.colorMatrix1, block.colorTemperature1, tag::kColorMatrix2, tag::kCalibrationIlluminant2);
    if (slot2) {
      write(block.colorMatrix2, block.colorTemperature2, tag::kColorMatrix1, tag::kCalibrationIlluminant1);
    }
  } else {
    // A single matrix goes to the first pair, and the second pair is removed so that a reader does
    // not blend the new matrix with an old one.
    write(block.colorMatrix1, block.colorTemperature1, tag::kColorMatrix1, tag::kCalibrationIlluminant1);
    n.main.erase(tag::kColorMatrix2);
    n.main.erase(tag::kCalibrationIlluminant2);
  }
}

// Stacks the first plane of each gain map into one matrix of n × R rows. The first map sets the
// grid size; a map of another size gives an empty result.
cv::Mat Dng::GetGainMap() const {
  const std::vector<GainMapOpcode> maps = need().GainMaps();
  const int n = static_cast<int>(maps.size());
  if (n == 0) return cv::Mat();
  const int R = static_cast<int>(maps[0].rows), C = static_cast<int>(maps[0].cols);
  cv::Mat out(n * R, C, CV_32FC1, cv::Scalar(0));
  for (const GainMapOpcode& m : maps) {
    if (static_cast<int>(m.rows) != R || static_cast<int>(m.cols) != C) {
      LLOG(WARNING) << "gain maps of different grid sizes: no gain map";
      return cv::Mat();
    }
    // p is the CFA position, plus 4 for a map that starts below row 1, and b is the plane it goes
    // to. With 8 maps, top 3 and left 1 give p = 7 and b = 2 × 3 + 1 = 7, while top 2 and left 0
    // give p = 4 and b = 1. The two maps of one position therefore lie next to each other.
    const int p = 2 * static_cast<int>(m.top % 2) + static_cast<int>(m.left % 2) + (m.top > 1 ? 4 : 0);
    const int b = (n / 4) * (p % 4) + p / 4;
    if (b >= n) {
      LLOG(WARNING) << "gain maps that do not cover the four CFA positions: no gain map";
      return cv::Mat();
    }
    for (int i = 0; i < R; ++i) {
      float* row = out.ptr<float>(b * R + i);
      for (int j = 0; j < C; ++j) row[j] = m.gains[(size_t(i) * C + j) * m.planes];
    }
  }
  return out;
}

// Gain maps are read from list 2, so GetGainMap is empty after this call.
void Dng::ClearOpcodeLists() {
  DngNegative& n = need();
  for (uint16_t t : {tag::kOpcodeList1, tag::kOpcodeList2, tag::kOpcodeList3}) n.main.erase(t);
}

// Returns the comment text up to the first space or NUL: "abc def" gives "abc". The length 2
// matters, since a string built from the bare literal would stop before the NUL.
std::string Dng::GetOffset() const {
  const Entry* c = need().findExif(tag::kUserComment);
  if (!c || c->data.size() <= 8) return std::string();
  std::string text(c->data.begin() + 8, c->data.end());  // after the character-code prefix
  const size_t end = text.find_first_of(std::string(" \0", 2));
  return end == std::string::npos ? text : text.substr(0, end);
}

// The range check guards the table index. A TIFF value of 6 gives code 1 (90° clockwise); a
// missing or odd value counts as normal.
int32_t Dng::GetOrientation() const {
  const Entry* o = need().find(tag::kOrientation);
  if (!o) return 0;
  const double v = o->Real(0);
  return v >= 1 && v <= 9 ? kOrientationFromTiff[static_cast<int>(v)] : 0;
}

void Dng::SetOrientation(int32_t code) {
  // An unknown code is written as 1, normal. The uint16_t(1) keeps the expression 16 bits wide, as
  // the braces do not allow narrowing from int.
  need().main[tag::kOrientation] = Entry::Shorts({code >= 0 && code <= 8 ? kTiffFromOrientation[code] : uint16_t(1)});
}

// Without the tag the values are 0, and GetImageParams copies them over the record's default of 1.
std::array<float, 3> Dng::GetCameraNeutral() const {
  std::array<float, 3> out = {0, 0, 0};
  if (const Entry* e = need().find(tag::kAsShotNeutral)) {
    for (uint32_t i = 0; i < 3 && i < e->count; ++i) out[i] = static_cast<float>(e->Real(i));
  }
  return out;
}

void Dng::SetCameraNeutral(const float neutral[3]) {
  need().main[tag::kAsShotNeutral] = Entry::Rationals({neutral[0], neutral[1], neutral[2]});
}

int32_t Dng::GetIso() const {
  const Entry* e = need().findExif(tag::kIsoSpeedRatings);
  return e ? static_cast<int32_t>(e->Real(0)) : 0;
}

void Dng::SetIso(int32_t iso) {
  // The tag is written as a 16-bit value, so ISO 102400 is stored as 65535.
  need().exif[tag::kIsoSpeedRatings] = Entry::Shorts({static_cast<uint16_t>(std::clamp(iso, 0, 65535))});
}

float Dng::GetExposureTime() const {
  const Entry* e = need().findExif(tag::kExposureTime);
  return e ? static_cast<float>(e->Real(0)) : 0.0f;
}

void Dng::SetExposureTime(float seconds) {
  DngNegative& n = need();
  n.exif[tag::kExposureTime] = Entry::Rationals({seconds});
  // ShutterSpeedValue is the same time on the APEX scale, minus log2 of the seconds: 0.125 s gives
  // 3. Zero has no logarithm, hence the test.
  if (seconds > 0) n.exif[tag::kShutterSpeedValue] = Entry::SRationals({-std::log2(double(seconds))});
}

float Dng::GetFNumber() const {
  const Entry* e = need().findExif(tag::kFNumber);
  return e ? static_cast<float>(e->Real(0)) : 0.0f;
}

void Dng::SetFNumber(float fNumber) {
  DngNegative& n = need();
  n.exif[tag::kFNumber] = Entry::Rationals({fNumber});
  // The APEX aperture is twice log2 of the f-number: f/4 gives 4.
  if (fNumber > 0) n.exif[tag::kApertureValue] = Entry::Rationals({2.0 * std::log2(double(fNumber))});
}

// A file without an ISO tag reads as 0 and so counts as low.
bool Dng::IsLowIso() const { return GetIso() < 150; }

DngImageParams Dng::GetImageParams() const {
  DngImageParams p;
  p.offset = GetOffset();
  p.gainMap = GetGainMap();
  p.orientation = GetOrientation();
  const auto neutral = GetCameraNeutral();
  std::copy(neutral.begin(), neutral.end(), p.cameraNeutral);
  p.fNumber = GetFNumber();
  p.exposureTime = GetExposureTime();
  p.iso = GetIso();
  GetColorMatrix(p);
  p.whiteLevel = GetWhiteLevel();
  const auto black = GetBlackLevel();
  std::copy(black.begin(), black.end(), p.blackLevel);
  p.bayerPattern = GetBayerPattern();
  return p;
}

// Applies the record to the negative in memory. Orientation, gain map and offset text are not
// among the fields written; orientation has its own setter.
void Dng::SetImageParams(const DngImageParams& p) {
  SetBayerPattern(p.bayerPattern);
  SetBlackLevel(p.blackLevel);
  SetWhiteLevel(p.whiteLevel);
  SetIso(p.iso);
  SetExposureTime(p.exposureTime);
  SetFNumber(p.fNumber);
  SetCameraNeutral(p.cameraNeutral);
  SetColorMatrix(p);
}

}  // namespace rir
