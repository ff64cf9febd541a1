/*
 * Checks rir::Dng and the cor_dng tool against fixture files, a JSON table of expected values and
 * independent readers such as exiftool, tiffinfo, LibRaw and tifffile. The read tests compare
 * mosaic and record with the table, or expect a given error code and reason. The write tests
 * follow one path: Read a fixture, change it through setters, Write it to a scratch file, then
 * read that back with a second Dng and with the outside tools. The fixture folder and the tool's
 * path come from the environment variables DNG_FIXTURES and COR_DNG, which have to be set before
 * the tests start.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>

#include "llog_testing/log_capture.h"
#include "llog_testing/wait_limit.h"
#include "rir/dng.h"

namespace fs = std::filesystem;
using llog_testing::LogCapture;
using llog_testing::occurrences;
using nlohmann::json;

namespace {

std::string fixture(const std::string& name) { return std::string(std::getenv("DNG_FIXTURES")) + "/" + name; }

// Gives each test name a folder of its own, so tests writing equal file names don't collide. It
// asks gtest for the running test and so works only inside one. Only the folder is created, not
// the file, and files of an earlier run stay in it.
std::string scratch(const std::string& name) {
  const fs::path dir = fs::path(std::getenv("DNG_FIXTURES")) / "scratch" /
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
  fs::create_directories(dir);
  return (dir / name).string();
}

// The empty braces stand for the end-of-stream iterator. A file that can't be opened gives an
// empty string, not an error, so callers check the size or the content.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Output and exit status of a command (paths are the tests' own).
std::string run(const std::string& cmd, int* status = nullptr, bool withErrors = true) {
  std::string out;
  FILE* p = popen((cmd + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose waits for the command, so its files are finished when run returns. A command that ended
  // by a signal has no exit code and is reported as -1, which no test takes for success.
  const int s = pclose(p);
  if (status) *status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  return out;
}

// Builds the expected matrix from the case's width, height, planes and bits. Samples lie
// interleaved in the file's own plane order, so three-plane images have to be brought to RGB
// before they are compared with this.
cv::Mat rawFile(const json& c) {
  const int depth = c["bits"] == 8 ? CV_8U : CV_16U;
  cv::Mat m(c["height"].get<int>(), c["width"].get<int>(), CV_MAKETYPE(depth, c["planes"].get<int>()));
  const std::string bytes = slurp(fixture(c["name"].get<std::string>() + ".raw"));
  EXPECT_EQ(bytes.size(), m.total() * m.elemSize());
  // Copying the smaller of the two sizes keeps a file of the wrong length from overrunning the
  // matrix; the check above has already failed the test by then.
  std::memcpy(m.data, bytes.data(), std::min(bytes.size(), m.total() * m.elemSize()));
  return m;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
  // Size and type are compared first because cv::norm throws on matrices that differ in them.
  // reshape(1) lays the planes side by side as one channel, so a largest difference of 0 means
  // that every sample is equal.
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a.reshape(1), b.reshape(1), cv::NORM_INF) == 0;
}

void expectFloats(const json& want, const float* got, size_t n, const char* what) {
  // The assertion leaves this helper, not the test that called it; it keeps the loop from indexing
  // past the end of a shorter table entry.
  ASSERT_EQ(want.size(), n) << what;
  for (size_t i = 0; i < n; ++i) EXPECT_NEAR(got[i], want[i].get<double>(), 1e-4) << what << "[" << i << "]";
}

void expectRecord(const json& w, const rir::DngImageParams& p) {
  EXPECT_EQ(p.bayerPattern, w["bayerPattern"].get<int>());
  expectFloats(w["blackLevel"], p.blackLevel, 4, "blackLevel");
  EXPECT_FLOAT_EQ(p.whiteLevel, w["whiteLevel"].get<float>());
  EXPECT_EQ(p.iso, w["iso"].get<int>());
  EXPECT_NEAR(p.exposureTime, w["exposureTime"].get<double>(), 1e-7);
  EXPECT_NEAR(p.fNumber, w["fNumber"].get<double>(), 1e-6);
  expectFloats(w["cameraNeutral"], p.cameraNeutral, 3, "cameraNeutral");
  EXPECT_EQ(p.hasColorMatrix1, w["hasColorMatrix1"].get<bool>());
  EXPECT_EQ(p.hasColorMatrix2, w["hasColorMatrix2"].get<bool>());
  expectFloats(w["colorMatrix1"], p.colorMatrix1, 9, "colorMatrix1");
  EXPECT_EQ(p.colorTemperature1, w["colorTemperature1"].get<float>());
  expectFloats(w["colorMatrix2"], p.colorMatrix2, 9, "colorMatrix2");
  // Held against a constant instead of the table: the second temperature has to be 0 even when the
  // record has a second matrix.
  EXPECT_EQ(p.colorTemperature2, 0.0f);
  EXPECT_EQ(p.orientation, w["orientation"].get<int>());
  EXPECT_EQ(p.offset, w["offset"].get<std::string>());
  // A null entry in the table means that the file gives no gain map, which the record shows as an
  // empty matrix.
  if (w["gainMap"].is_null()) {
    EXPECT_TRUE(p.gainMap.empty());
  } else {
    const json& g = w["gainMap"];
    // Type and size have to hold before the loop, since at<float> on another type or outside the
    // matrix would read the wrong memory.
    ASSERT_EQ(p.gainMap.type(), CV_32FC1);
    ASSERT_EQ(p.gainMap.rows, static_cast<int>(g.size()));
    ASSERT_EQ(p.gainMap.cols, static_cast<int>(g[0].size()));
    for (int i = 0; i < p.gainMap.rows; ++i) {
      for (int j = 0; j < p.gainMap.cols; ++j) EXPECT_EQ(p.gainMap.at<float>(i, j), g[i][j].get<float>());
    }
  }
}

json cases() { return json::parse(slurp(fixture("cases.json"))); }

json caseNamed(const std::string& name) {
  // The parsed table is a temporary that lives as long as the loop, so the match is returned as a
  // copy. An unknown name fails the test and yields a null value, and the caller goes on with
  // that.
  for (const json& c : cases()) {
    if (c["name"] == name) return c;
  }
  ADD_FAILURE() << "no case " << name;
  return json();
}

}  // namespace

TEST(DngImageParams, DefaultsAndSharedGainMap) {
  rir::DngImageParams p;
  EXPECT_EQ(p.bayerPattern, 1);
  for (float b : p.blackLevel) EXPECT_EQ(b, 0.0f);
  EXPECT_EQ(p.whiteLevel, 0.0f);
  for (float n : p.cameraNeutral) EXPECT_EQ(n, 1.0f);
  EXPECT_FALSE(p.hasColorMatrix1);
  EXPECT_FALSE(p.hasColorMatrix2);
  EXPECT_EQ(p.orientation, 0);
  EXPECT_TRUE(p.gainMap.empty());
  EXPECT_TRUE(p.offset.empty());
  p.gainMap = cv::Mat(8, 3, CV_32FC1, cv::Scalar(1));
  // Copying the record copies only the cv::Mat header, so both records point at the same gain map.
  // The write through p therefore shows up in q; code that needs its own map has to clone it.
  const rir::DngImageParams q = p;
  p.gainMap.at<float>(2, 1) = 5.0f;
  EXPECT_EQ(q.gainMap.at<float>(2, 1), 5.0f);
}

// Every file of the table: the mosaic as numpy wrote it, the record as the
// tables of the record and the reader give it.
TEST(DngRead, TableOfFilesFromAnIndependentWriter) {
  for (const json& c : cases()) {
    const std::string name = c["name"];
    SCOPED_TRACE(name);
    rir::Dng dng;
    LogCapture log;
    ASSERT_EQ(dng.Read(fixture(name + ".dng")), 0) << log.text();
    cv::Mat raw = dng.GetRawImage();
    if (raw.channels() == 3) cv::cvtColor(raw, raw, cv::COLOR_BGR2RGB);  // handed out in BGR order
    EXPECT_TRUE(same(raw, rawFile(c)));
    expectRecord(c["record"], dng.GetImageParams());
    const std::string& text = log.text();
    // The search text must match the logged message letter for letter, spelling included. The
    // warning is expected once for red_blue and not at all for other cases, so a stray warning
    // fails too.
    EXPECT_EQ(occurrences(text, "unkown bayer pattern!"), name == "red_blue" ? 1u : 0u) << text;
    // Comparing two booleans tests both directions: the message has to be there for the named case
    // and absent for the others.
    EXPECT_EQ(text.find("no gain map") != std::string::npos, name == "gain_mixed") << text;
    EXPECT_EQ(text.find("is not a gain map: skipped") != std::string::npos, name == "gain_other_opcode") << text;
  }
}

TEST(DngRead, RefusedFiles) {
  const std::string jpeg = scratch("frame.jpg");
  run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 '" + jpeg + "'");
  // Stops here when ffmpeg made no picture; otherwise the entry below would fail with a misleading
  // "cannot open" reason.
  ASSERT_TRUE(fs::exists(jpeg));
  const struct {
    std::string path;
    int32_t code;
    const char* reason;  // in the V line
  } files[] = {
      {fixture("plain.tif"), 100006, "TIFF without DNGVersion"},
      {jpeg, 100009, "no TIFF byte-order mark"},
      {fixture("missing.dng"), 100009, "cannot open"},
      {fixture("cut_short.dng"), 100009, ""},
      {fixture("strip_past_end.dng"), 100009, "past the end"},
      {fixture("digest_flipped.dng"), 100009, "digest does not match"},
      {fixture("zlib.dng"), 100009, "compression 8 is not read"},
      {fixture("ill_typed.dng"), 100009, "of a wrong type"},
      {fixture("huge_size.dng"), 100009, "raw size out of range"},
      {fixture("ifd_past_end.dng"), 100009, "past the end"},
      {fixture("count_overflow.dng"), 100009, "past the end"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.path);
    // A new object for each file matters, because a failed Read keeps the image read before it and
    // GetRawImage would then not throw.
    rir::Dng dng;
    LogCapture log;
    EXPECT_EQ(dng.Read(f.path), f.code);
    const std::string& text = log.text();
    // Together the two counts prove that exactly one error line was logged and that it names this
    // file. Code 100006 is expected to log no such line.
    EXPECT_EQ(occurrences(text, "Error loading DNG file:" + f.path), f.code == 100009 ? 1u : 0u) << text;
    EXPECT_EQ(occurrences(text, "Error loading DNG file:"), f.code == 100009 ? 1u : 0u) << text;
    EXPECT_NE(text.find(f.reason), std::string::npos) << text;
    EXPECT_NE(dng.GetReadError().find(f.reason), std::string::npos) << dng.GetReadError();
    EXPECT_THROW(dng.GetRawImage(), rir::DngException);
  }
}

// Every prefix of a file and every single byte changed: never a crash, never
// a read outside the file (the ASan build holds this), never success for a
// file cut short.
TEST(DngRead, DamagedBytesNeverReadOutsideTheFile) {
  // An uncompressed raw with gain maps, and lossless-JPEG tiles (bytes of the
  // Huffman tables, frame headers and entropy data among those changed).
  for (const char* name : {"gain4.dng", "lossless_tiles.dng"}) {
    SCOPED_TRACE(name);
    const std::string good = slurp(fixture(name));
    size_t ok = 0;
    // Lengths go 0, 7, 14 and so on, so the empty buffer is tried too. A step of 7 keeps the run
    // short while cuts still fall at differing offsets within the fields.
    for (size_t cut = 0; cut < good.size(); cut += 7) {
      // A buffer holding just the kept bytes lets AddressSanitizer notice a read beyond the cut,
      // which a shorter length passed with the full buffer would hide.
      std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut));
      rir::Dng dng;
      LogCapture log;
      EXPECT_NE(dng.ReadMemory(bytes.data(), bytes.size(), "cut"), 0) << cut;
    }
    // The header and IFDs, then every byte of the file's last part (the
    // appended streams of the lossless file).
    std::vector<size_t> positions;
    for (size_t at = 0; at < 1200 && at < good.size(); ++at) positions.push_back(at);
    // For a file of 5000 bytes the two loops cover 0 to 1199 and 3500 to 4999. With 1500 bytes or
    // fewer this one simply goes on from 1200, and between 1500 and 2700 the ranges overlap and
    // some bytes are tried twice.
    for (size_t at = good.size() > 1500 ? good.size() - 1500 : 1200; at < good.size(); ++at) positions.push_back(at);
    for (size_t at : positions) {
      std::vector<uint8_t> bytes(good.begin(), good.end());
      // XOR with a non-zero value changes whatever byte stands there: 0x00 becomes 0xA5 and 0xA5
      // becomes 0x00.
      bytes[at] ^= 0xA5;
      rir::Dng dng;
      LogCapture log;
      if (dng.ReadMemory(bytes.data(), bytes.size(), "flipped") == 0) {
        ++ok;
        // A file that still parses may fail later, so a DngException from the getters is accepted.
        // An exception of another type leaves the block and fails the test.
        EXPECT_NO_FATAL_FAILURE({
          try {
            (void)dng.GetImageParams();
            (void)dng.GetRawImage();
          } catch (const rir::DngException&) {
          }
        });
      }
    }
    // Also keeps the loop from passing without effect: a reader that refused every changed file
    // would never reach the getters.
    EXPECT_GT(ok, 0u);  // bytes that carry no structure change nothing that matters
  }
}

TEST(Dng, CallsBeforeASuccessfulReadThrow) {
  rir::Dng dng;
  EXPECT_THROW(dng.GetRawImage(), rir::DngException);
  EXPECT_THROW(dng.GetImageParams(), rir::DngException);
  EXPECT_THROW(dng.SetRawImage(cv::Mat(2, 2, CV_16UC1)), rir::DngException);
  EXPECT_THROW(dng.Write(scratch("never.dng")), rir::DngException);
  EXPECT_FALSE(fs::exists(scratch("never.dng")));
  // EXPECT_THROW checks only the type, so the code of the exception needs a catch of its own; FAIL
  // covers the case where nothing is thrown.
  try {
    dng.GetBayerPattern();
    FAIL();
  } catch (const rir::DngException& e) {
    EXPECT_EQ(e.code(), 100000);
  }
  // A failed Read keeps the negative read before it.
  ASSERT_EQ(dng.Read(fixture("type1.dng")), 0);
  LogCapture log;
  EXPECT_EQ(dng.Read(fixture("cut_short.dng")), 100009);
  EXPECT_EQ(dng.GetBayerPattern(), 1);
}

TEST(Dng, PixelTypesAndViews) {
  rir::Dng dng;
  ASSERT_EQ(dng.Read(fixture("type2.dng")), 0);
  dng.SetRawImage(cv::Mat(4, 6, CV_32FC1, cv::Scalar(0.5)));
  EXPECT_TRUE(dng.GetRawImage().empty());  // no matrix type for float raws
  // Signed samples keep their bits and come out as unsigned: -2 is read back as 65536 - 2 = 65534.
  dng.SetRawImage(cv::Mat(4, 6, CV_16SC1, cv::Scalar(-2)));
  EXPECT_EQ(dng.GetRawImage().type(), CV_16UC1);
  EXPECT_EQ(dng.GetRawImage().at<uint16_t>(0, 0), 65534);
  EXPECT_THROW(dng.SetRawImage(cv::Mat(4, 6, CV_64FC1)), rir::DngException);
  cv::Mat rgb32(4, 6, CV_32SC3);
  cv::randu(rgb32, -100000, 100000);
  dng.SetRawImage(rgb32);
  // The expected matrix is built by swapping planes 0 and 2 by hand, because cv::cvtColor doesn't
  // take 32-bit integer samples.
  cv::Mat want;
  cv::Mat planes[3];
  cv::split(rgb32, planes);
  std::swap(planes[0], planes[2]);
  cv::merge(planes, 3, want);
  EXPECT_TRUE(same(dng.GetRawImage(), want));  // three planes come out in BGR order
  cv::Mat big(40, 50, CV_16UC1);
  cv::randu(big, 0, 65535);
  // In this view a row is 22 samples wide but rows start 50 samples apart. A setter that copied
  // one solid block instead of going row by row would mix in pixels from outside the view.
  const cv::Mat view = big(cv::Rect(3, 5, 22, 14));
  ASSERT_FALSE(view.isContinuous());
  dng.SetRawImage(view);
  EXPECT_TRUE(same(dng.GetRawImage(), view.clone()));
}

TEST(Dng, SettersSurviveWriteAndRead) {
  rir::Dng dng;
  ASSERT_EQ(dng.Read(fixture("type0.dng")), 0);
  const float black[4] = {10.5f, 11, 12, 13};
  dng.SetBlackLevel(black);
  // The fraction is there on purpose: the file holds a whole number, and the 1023 expected below
  // shows that it is cut off, since rounding would give 1024.
  dng.SetWhiteLevel(1023.9f);
  dng.SetIso(100);
  dng.SetExposureTime(0.004f);
  dng.SetFNumber(5.6f);
  const float neutral[3] = {0.4f, 1, 0.6f};
  dng.SetCameraNeutral(neutral);
  dng.SetOrientation(3);
  dng.SetBayerPattern(3);
  const std::string out = scratch("set.dng");
  ASSERT_EQ(dng.Write(out), 0);
  rir::Dng back;
  ASSERT_EQ(back.Read(out), 0);
  const rir::DngImageParams p = back.GetImageParams();
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(p.blackLevel[k], black[k]);
  EXPECT_EQ(p.whiteLevel, 1023.0f);
  EXPECT_EQ(p.iso, 100);
  EXPECT_TRUE(back.IsLowIso());
  EXPECT_NEAR(p.exposureTime, 0.004, 1e-6);
  EXPECT_NEAR(p.fNumber, 5.6, 1e-5);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(p.cameraNeutral[c], neutral[c], 1e-6);
  EXPECT_EQ(p.orientation, 3);
  EXPECT_EQ(p.bayerPattern, 3);
  // With -j exiftool prints an array with one object per file, hence the [0]; -n asks for plain
  // numbers instead of worded values.
  const json exif = json::parse(run("exiftool -j -n '" + out + "'"))[0];
  // The record and the file number orientations differently: 3 in the record is stored as 8 in the
  // TIFF tag.
  EXPECT_EQ(exif["Orientation"], 8);
  const json& shutter = exif["ShutterSpeedValue"];  // exiftool prints long fractions as text
  // The tag itself holds a base-2 logarithm, about 7.97 for 0.004 s; exiftool turns it back into
  // seconds, and does the like for the aperture below.
  EXPECT_NEAR(shutter.is_string() ? std::stod(shutter.get<std::string>()) : shutter.get<double>(), 0.004, 1e-5);
  EXPECT_NEAR(exif["ApertureValue"].get<double>(), 5.6, 1e-3);
}

// The record's colour block written back and read again is the same block;
// the file keeps both matrices where they were.
TEST(Dng, ColourBlockRoundTrip) {
  for (const char* name : {"two_matrices", "type1", "no_matrix"}) {
    SCOPED_TRACE(name);
    rir::Dng dng;
    ASSERT_EQ(dng.Read(fixture(std::string(name) + ".dng")), 0);
    const rir::DngImageParams before = dng.GetImageParams();
    // Kept as text to compare the tags of both files exactly. An absent tag prints no line, so a
    // matrix that was added, lost or moved to the other slot changes the text as well.
    const std::string exifBefore = run("exiftool -s -s -s -ColorMatrix1 -ColorMatrix2 -CalibrationIlluminant1 "
                                       "-CalibrationIlluminant2 -n '" + fixture(std::string(name) + ".dng") + "'");
    // Sets the record unchanged, so any difference in the written file comes from the setter or
    // from Write.
    dng.SetImageParams(before);
    const std::string out = scratch(std::string(name) + ".dng");
    ASSERT_EQ(dng.Write(out), 0);
    rir::Dng back;
    ASSERT_EQ(back.Read(out), 0);
    const rir::DngImageParams after = back.GetImageParams();
    EXPECT_EQ(after.hasColorMatrix1, before.hasColorMatrix1);
    EXPECT_EQ(after.hasColorMatrix2, before.hasColorMatrix2);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(after.colorMatrix1[i], before.colorMatrix1[i], 1e-6);
    EXPECT_EQ(after.colorTemperature1, before.colorTemperature1);
    EXPECT_EQ(run("exiftool -s -s -s -ColorMatrix1 -ColorMatrix2 -CalibrationIlluminant1 "
                  "-CalibrationIlluminant2 -n '" + out + "'"), exifBefore);
  }
}

// A fixture rewritten with a mosaic of another size, checked by independent
// readers.
TEST(DngWrite, RewrittenFileReadByOtherReaders) {
  for (bool clear : {true, false}) {
    SCOPED_TRACE(clear);
    rir::Dng dng;
    ASSERT_EQ(dng.Read(fixture("comment.dng")), 0);
    const rir::DngImageParams source = dng.GetImageParams();
    cv::Mat mosaic(32, 48, CV_16UC1);
    // The upper bound of randu is exclusive, so samples run from 0 to 4000 and reach the white
    // level checked below without exceeding it.
    cv::randu(mosaic, 0, 4001);
    dng.SetRawImage(mosaic);
    if (clear) dng.ClearOpcodeLists();
    const std::string out = scratch(clear ? "cleared.dng" : "kept.dng");
    ASSERT_EQ(dng.Write(out), 0);

    const json e = json::parse(run("exiftool -j -n '" + out + "'"))[0];
    EXPECT_EQ(e["DNGVersion"], "1 4 0 0");
    // ActiveArea is top, left, bottom, right, while the crop tags give width before height, so 32
    // and 48 change places. All of them have to follow the new mosaic rather than the fixture's
    // size.
    EXPECT_EQ(e["ActiveArea"], "0 0 32 48");
    EXPECT_EQ(e["DefaultCropSize"], "48 32");
    EXPECT_EQ(e["DefaultCropOrigin"], "0 0");
    EXPECT_EQ(e["ImageWidth"], 48);
    EXPECT_EQ(e["Compression"], 1);
    EXPECT_EQ(e["RowsPerStrip"], 32);
    EXPECT_EQ(e["BlackLevel"], 64);
    EXPECT_EQ(e["WhiteLevel"], 4000);
    EXPECT_EQ(e["AsShotNeutral"], "0.5 1 0.75");
    EXPECT_EQ(e["ColorMatrix1"], "0.9 -0.2 -0.05 -0.4 1.3 0.1 -0.1 0.25 0.6");
    EXPECT_EQ(e["ISO"], 200);
    // Text that follows the offset in the comment has to survive the rewrite too, not only the
    // part the reader takes out.
    EXPECT_NE(e["UserComment"].get<std::string>().find(source.offset + " tail"), std::string::npos);
    EXPECT_FALSE(e.contains("PreviewImage"));
    EXPECT_NEAR(e["GPSLatitude"].get<double>(), 47.504166, 1e-5);
    EXPECT_EQ(e["GPSLatitudeRef"], "N");
    int status = 0;
    const std::string tiffinfo = run("tiffinfo '" + out + "'", &status);
    EXPECT_EQ(status, 0) << tiffinfo;
    // Leaving out the first letter finds both "Error" and "error".
    EXPECT_EQ(tiffinfo.find("rror"), std::string::npos) << tiffinfo;
    const std::string identify = run("raw-identify -v '" + out + "'", &status);
    EXPECT_EQ(status, 0) << identify;
    EXPECT_NE(identify.find("Full size:     48 x 32"), std::string::npos) << identify;
    EXPECT_NE(identify.find("Filter pattern: BGGRBGGR"), std::string::npos) << identify;
    EXPECT_NE(identify.find("black: 64\n"), std::string::npos) << identify;
    EXPECT_NE(identify.find("DNG Version: 1.4.0.0"), std::string::npos) << identify;
    // unprocessed_raw writes the bare mosaic as a 16-bit TIFF beside the file.
    run("cd '" + fs::path(out).parent_path().string() + "' && unprocessed_raw -T '" + out + "'", &status);
    EXPECT_EQ(status, 0);
    // Goes through LibRaw's own decoding: its TIFF is turned into little-endian 16-bit samples on
    // standard output. Error output is dropped for this command, since a warning mixed into the
    // stream would shift the pixels.
    const cv::Mat viaLibRaw = [&] {
      const std::string tif = out + ".tiff";
      const std::string bytes = run("/usr/bin/python3 -c \"import sys, tifffile; "
                                    "sys.stdout.buffer.write(tifffile.imread(sys.argv[1]).astype('<u2').tobytes())\" '" +
                                    tif + "'", nullptr, false);
      cv::Mat m(32, 48, CV_16UC1);
      if (bytes.size() == m.total() * 2) std::memcpy(m.data, bytes.data(), bytes.size());
      return m;
    }();
    EXPECT_TRUE(same(viaLibRaw, mosaic));
    const std::string viaTifffile = run("/usr/bin/python3 -c \"import sys, tifffile; "
                                        "sys.stdout.buffer.write(tifffile.TiffFile(sys.argv[1]).pages[0].asarray().astype('<u2').tobytes())\" '" +
                                        out + "'", nullptr, false);
    // The sizes have to agree before memcmp, which would otherwise read past the shorter buffer.
    ASSERT_EQ(viaTifffile.size(), mosaic.total() * 2);
    EXPECT_EQ(std::memcmp(viaTifffile.data(), mosaic.data, viaTifffile.size()), 0);

    rir::Dng back;
    ASSERT_EQ(back.Read(out), 0);
    EXPECT_TRUE(same(back.GetRawImage(), mosaic));
    const rir::DngImageParams p = back.GetImageParams();
    EXPECT_EQ(p.offset, source.offset);
    EXPECT_EQ(p.bayerPattern, source.bayerPattern);
    EXPECT_EQ(p.whiteLevel, source.whiteLevel);
    EXPECT_EQ(p.iso, source.iso);
    // Plain arrays would compare as pointers here; the vectors compare the nine values.
    EXPECT_EQ(std::vector<float>(p.colorMatrix1, p.colorMatrix1 + 9),
              std::vector<float>(source.colorMatrix1, source.colorMatrix1 + 9));
  }
  // Opcode lists stay unless cleared.
  rir::Dng gains;
  ASSERT_EQ(gains.Read(fixture("gain8.dng")), 0);
  const cv::Mat map = gains.GetGainMap();
  // Putting the same mosaic back marks the raw as set by the caller, so this checks that replacing
  // the image doesn't drop the opcode lists.
  gains.SetRawImage(gains.GetRawImage());
  ASSERT_EQ(gains.Write(scratch("gains.dng")), 0);
  rir::Dng back;
  ASSERT_EQ(back.Read(scratch("gains.dng")), 0);
  EXPECT_TRUE(same(back.GetGainMap(), map));
  back.ClearOpcodeLists();
  // Writes over the very file that back was read from, so Write has to cope with source and
  // destination being the same path.
  ASSERT_EQ(back.Write(scratch("gains.dng")), 0);
  // exiftool prints nothing for an absent tag. Its error output is part of the result, so a file
  // it can't read fails here too.
  EXPECT_EQ(run("exiftool -s -OpcodeList2 '" + scratch("gains.dng") + "'"), "");
}

TEST(DngWrite, FailureThrowsAndLeavesNothing) {
  rir::Dng dng;
  ASSERT_EQ(dng.Read(fixture("type1.dng")), 0);
  // scratch creates only the folder above this one. Write has to fail on the missing folder and
  // must not create it.
  const std::string dir = scratch("no_such_folder");
  EXPECT_THROW(dng.Write(dir + "/x.dng"), rir::DngException);
  EXPECT_FALSE(fs::exists(dir));
}

TEST(CorDng, InfoAndRewrite) {
  const std::string tool = std::getenv("COR_DNG");
  int status = -1;
  const std::string line = run("'" + tool + "' info '" + fixture("comment.dng") + "'", &status);
  ASSERT_EQ(status, 0) << line;
  // The info command promises its JSON on a single line, ended by one newline.
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
  const json j = json::parse(line);
  EXPECT_EQ(j["offset"], caseNamed("comment")["record"]["offset"]);
  EXPECT_EQ(j["bayerPattern"], 2);
  EXPECT_EQ(j["raw"]["width"], 24);
  const json g = json::parse(run("'" + tool + "' info '" + fixture("gain4.dng") + "'"))["gainMap"];
  const json want = caseNamed("gain4")["record"]["gainMap"];
  EXPECT_EQ(g["rows"], want.size());
  // The values are one flat list, row after row, so index columns + 1 is row 1, column 1; with 3
  // columns that is index 4. Row 1 is used because a list in column order would differ there
  // unless the map is square.
  EXPECT_EQ(g["values"][want[0].size() + 1], want[1][1]);

  const std::string out = scratch("out.dng");
  // The comma expression runs the command first and then yields the status it stored. The outer
  // brackets keep the macro from taking the comma as an argument separator.
  EXPECT_EQ((run("'" + tool + "' rewrite --clear-opcodes '" + fixture("gain4.dng") + "' '" + out + "'", &status), status), 0);
  rir::Dng back;
  ASSERT_EQ(back.Read(out), 0);
  EXPECT_TRUE(back.GetGainMap().empty());
  EXPECT_TRUE(same(back.GetRawImage(), rawFile(caseNamed("gain4"))));
  EXPECT_EQ((run("'" + tool + "' rewrite '" + fixture("linear3.dng") + "' '" + out + "'", &status), status), 0);
  ASSERT_EQ(back.Read(out), 0);
  cv::Mat rgb;
  cv::cvtColor(back.GetRawImage(), rgb, cv::COLOR_BGR2RGB);
  EXPECT_TRUE(same(rgb, rawFile(caseNamed("linear3"))));

  const std::string bad = scratch("bad.dng");
  // A refused source has to give exit status 1, a message with code, path and reason, and no
  // destination file.
  const std::string text = run("'" + tool + "' rewrite '" + fixture("strip_past_end.dng") + "' '" + bad + "'", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(text.find("error 100009: " + fixture("strip_past_end.dng") + ": strip or tile past the end"),
            std::string::npos) << text;
  EXPECT_FALSE(fs::exists(bad));
  run("'" + tool + "' info '" + fixture("plain.tif") + "'", &status);
  EXPECT_EQ(status, 1);
}

// SIGKILL while cor_dng writes: the destination is the old file or the
// complete new one, never a partial file.
TEST(CorDng, KilledRewriteLeavesTheOldDestination) {
  const std::string tool = std::getenv("COR_DNG");
  // A source large enough that writing takes a while.
  rir::Dng dng;
  ASSERT_EQ(dng.Read(fixture("type2.dng")), 0);
  // 3000 x 6000 samples of 2 bytes are 36 million bytes of pixels.
  cv::Mat mosaic(3000, 6000, CV_16UC1);
  cv::randu(mosaic, 0, 4001);
  dng.SetRawImage(mosaic);
  const std::string src = scratch("big.dng");
  ASSERT_EQ(dng.Write(src), 0);
  const json e = json::parse(run("exiftool -j -n -ActiveArea -DefaultCropSize -DefaultCropOrigin -ImageWidth "
                                 "-ImageHeight -Compression '" + src + "'"))[0];
  EXPECT_EQ(e["ActiveArea"], "0 0 3000 6000");
  EXPECT_EQ(e["DefaultCropSize"], "6000 3000");
  EXPECT_EQ(e["DefaultCropOrigin"], "0 0");
  EXPECT_EQ(e["ImageWidth"], 6000);
  EXPECT_EQ(e["ImageHeight"], 3000);
  EXPECT_EQ(e["Compression"], 1);
  const std::string dest = scratch("dest.dng");
  const std::string old = slurp(fixture("type1.dng"));
  int killedMidWrite = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The temporary stream is closed at the end of this statement, so the old content is complete
    // before the watch starts. Each attempt begins again from that content.
    std::ofstream(dest, std::ios::binary) << old;
    const int in = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(in, 0);
    // The folder is watched, not the destination, because the new data first goes to a file whose
    // name isn't known beforehand. The watch has to be in place before fork, or the first events
    // could be missed.
    ASSERT_GE(inotify_add_watch(in, fs::path(dest).parent_path().c_str(), IN_CREATE | IN_MODIFY), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      execl(tool.c_str(), tool.c_str(), "rewrite", src.c_str(), dest.c_str(), static_cast<char*>(nullptr));
      // Reached only when the tool can't be started. _exit ends the child without running the test
      // program's exit handlers or flushing its copied buffers.
      _exit(127);
    }
    // Wait for the file written aside to appear (and grow `attempt` times),
    // for the rewrite to end by itself before that, or for the limit.
    int seen = 0;
    char buf[4096];
    bool done = false, ended = false;
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(llog_testing::WaitLimitMs(60000));
    while (!done && !ended && std::chrono::steady_clock::now() < limit) {
      pollfd events{in, POLLIN, 0};
      // The child's state is looked at only after 50 ms without events, so waiting events are
      // handled first. The short timeout also lets the loop notice its limit.
      if (poll(&events, 1, 50) > 0) {
        const ssize_t n = read(in, buf, sizeof buf);
        // One read can return several records of varying length; each is followed by its name,
        // padded to ev->len bytes, and the step at the end of the loop has to include both.
        for (char* p = buf; n > 0 && p < buf + n;) {
          auto* ev = reinterpret_cast<inotify_event*>(p);
          const std::string name = ev->len ? ev->name : "";
          // The trailing dot leaves out dest.dng itself. Attempt 0 stops at the first matching
          // event, attempt 1 at the second and attempt 2 at the third, so the kill lands at
          // different points of the writing.
          if (name.rfind("dest.dng.", 0) == 0 && seen++ >= attempt) done = true;
          p += sizeof(inotify_event) + ev->len;
        }
      } else {
        ended = waitpid(pid, &status, WNOHANG) == pid;
      }
    }
    EXPECT_TRUE(done || ended) << "the rewrite neither wrote nor ended within the limit";
    // A child that has ended was already collected by waitpid, and its process number may belong
    // to another process by now, so it must not be signalled.
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    close(in);
    const std::string now = slurp(dest);
    // The tool may still finish between the last event and the signal. The status tells which
    // happened, and with it whether the old content or the complete new file is expected.
    if (WIFSIGNALED(status)) {
      ++killedMidWrite;
      EXPECT_EQ(now, old);
    } else {
      // The source was itself written by Write, so rewriting it without changes has to give the
      // same bytes.
      EXPECT_EQ(now, slurp(src));
    }
    // A killed tool can't remove its unfinished side file; it is cleared here so that it doesn't
    // pile up in the folder over the attempts.
    for (const auto& e : fs::directory_iterator(fs::path(dest).parent_path())) {
      if (e.path().filename().string().rfind("dest.dng.", 0) == 0) fs::remove(e.path());
    }
  }
  // If each rewrite finished before its signal, the loop would have shown nothing about
  // interruption, so at least one real kill is required.
  EXPECT_GT(killedMidWrite, 0);
}
