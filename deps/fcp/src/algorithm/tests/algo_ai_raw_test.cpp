// The AI raw photo on DNGs written by tifffile and the generator's identity
// raw denoiser: the pipeline against the renderer alone, the output DNG read
// back by LibRaw and exiftool, the failure codes, and cor_vision.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "LensOffset/LensOffset.h"
#include "fcp/algo_ai_raw.h"
#include "isp/defect_pixel_correction.h"
#include "isp/lut3d.h"
#include "rir/dng.h"
#include "rir/hdr_plus.h"
#include "llog_testing/scratch_folder.h"

namespace fcp {
namespace {

namespace fs = std::filesystem;
using Param = AlgoAIRaw::AIRawParam;

// An unset variable gives an empty text, because building a std::string from a null pointer is
// undefined.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
std::string Fixture(const std::string& name) { return Env("AIRAW_FIXTURES") + "/" + name; }
std::string Model() { return Env("BVA_MODELS") + "/raw_identity.onnx"; }
// The names are the same in each run, so tests that check whether a file exists remove it first.
std::string Temp(const std::string& name) { return llog_testing::ScratchTempDir() + "/ai_raw_" + name; }

// The defaults are evaluated at each call and the record is new each time, so a test can change
// its own without affecting another.
std::shared_ptr<Param> Params(std::string model = Model(), std::string lut = Fixture("identity.ilut")) {
  auto p = std::make_shared<Param>();
  p->mnnPath = std::move(model);
  p->lutPath = std::move(lut);
  return p;
}

// Standard output of a command line.
std::string Shell(const std::string& command) {
  // Stays empty when the command cannot be started. The exit status is dropped, so a test that
  // needs it has the command line echo it.
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
  }
  return out;
}

TEST(AiRawMapping, RawTypeToDenoiserPattern) {
  // The last two pairs lie outside 0..3 and take the fallback, which equals the code for RGGB.
  const std::pair<int, int> cases[] = {{0, 2}, {1, 0}, {2, 1}, {3, 3}, {4, 0}, {-1, 0}};
  for (auto [rawType, pattern] : cases) EXPECT_EQ(AlgoAIRaw::DenoiserBayerPattern(rawType), pattern) << rawType;
}

TEST(AiRawMapping, LensTypeToVariantAndMask) {
  struct Case {
    int lensType, processType;
    bool mask;
  };
  // 37 and 43 sit just outside the 38..42 range and must fall back to variant 0. Type 35 is the
  // one with a mask, yet it keeps variant 0.
  const Case cases[] = {{33, 2, false}, {38, 2, false}, {40, 2, false}, {42, 2, false}, {34, 1, false},
                        {35, 0, true},  {37, 0, false}, {43, 0, false}, {0, 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(AlgoAIRaw::DenoiserProcessType(c.lensType), c.processType) << c.lensType;
    EXPECT_EQ(AlgoAIRaw::UsesLensMask(c.lensType), c.mask) << c.lensType;
  }
}

TEST(AiRawMapping, DenoiserConfigTakesTheFirstSiteOfEachColour) {
  rir::DngImageParams p;
  // Four different levels reveal which site each colour came from. For GRBG, green must be 10 from
  // site 0 and not 40 from site 3, red 20 from site 1 and blue 30 from site 2.
  p.blackLevel[0] = 10;
  p.blackLevel[1] = 20;
  p.blackLevel[2] = 30;
  p.blackLevel[3] = 40;
  p.whiteLevel = 4095;
  struct Case {
    int rawType;
    std::array<float, 4> black;  // red, green, green, blue
    int pattern;
  };
  // GRBG: red at 1, green at 0, blue at 2; RGGB: 0, 1, 3; BGGR: 3, 1, 0; GBRG: 2, 0, 1.
  const Case cases[] = {{0, {20, 10, 10, 30}, 2}, {1, {10, 20, 20, 40}, 0}, {2, {40, 20, 20, 10}, 1},
                        {3, {30, 10, 10, 20}, 3}, {4, {10, 0, 0, 0}, 0}};  // no filter: every site reads red
  for (const Case& c : cases) {
    p.bayerPattern = c.rawType;
    // Lens type 34 is held fixed, so the variant must stay 1 whatever the colour layout is.
    const auto config = AlgoAIRaw::DenoiserConfig(p, 34);
    EXPECT_EQ(config.bayerPattern, c.pattern);
    EXPECT_EQ(config.processType, 1);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(config.blackLevel[i], c.black[i]) << c.rawType << " " << i;
      EXPECT_EQ(config.whiteLevel[i], 4095.f);
    }
  }
}

TEST(AiRawMapping, RenderOptions) {
  const cv::Mat mask(4, 4, CV_8U, cv::Scalar(1));
  const auto o = AlgoAIRaw::RenderOptions(true, 35, mask);
  EXPECT_FALSE(o.autoAdjust);
  EXPECT_EQ(o.maxIso, 6400);
  EXPECT_FLOAT_EQ(o.isoScale, 0.01f);
  EXPECT_EQ(o.preDenoised, 1);
  EXPECT_TRUE(o.verbose);
  EXPECT_EQ(o.saturation, 0);
  EXPECT_TRUE(o.blackLevelFix);
  // Equal data pointers show that the options share the mask's pixels and hold no clone.
  EXPECT_EQ(o.mask.data, mask.data);
  EXPECT_FALSE(AlgoAIRaw::RenderOptions(false, 34, mask).blackLevelFix);
}

// Pins what the pipeline tests take for granted about this file: lens type 34, hence no black
// level fix, and the RGGB layout. A changed fixture shows up here by name.
TEST(AiRawFixture, IsATwoLensWideCamera) {
  rir::Dng dng;
  ASSERT_EQ(dng.Read(Fixture("airaw.dng")), 0);
  cor::LensOffset lens;
  ASSERT_EQ(lens.SetOffset(dng.GetOffset()), 0);
  int count = 0, type = 0;
  lens.GetLensCount(count);
  lens.GetLensType(type, 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(type, 34);
  EXPECT_EQ(dng.GetImageParams().bayerPattern, 1);
}

class AiRawPipeline : public ::testing::Test {
 protected:
  // Reads the DNG once for the whole suite. A failed ASSERT only leaves this function, with both
  // pointers still null.
  static void SetUpTestSuite() {
    rir::Dng dng;
    ASSERT_EQ(dng.Read(Fixture("airaw.dng")), 0);
    raw_ = new cv::Mat(dng.GetRawImage());
    params_ = new rir::DngImageParams(dng.GetImageParams());
  }
  static void TearDownTestSuite() {
    // Deleting a null pointer does nothing, so this also holds after a failed setup.
    delete raw_;
    delete params_;
  }
  // Shared by the tests of the suite. Copying a cv::Mat shares its pixels, so a test must clone
  // the raw before changing it.
  static cv::Mat* raw_;
  static rir::DngImageParams* params_;
};
cv::Mat* AiRawPipeline::raw_ = nullptr;
rir::DngImageParams* AiRawPipeline::params_ = nullptr;

TEST_F(AiRawPipeline, EqualsTheRendererOnTheCorrectedRaw) {
  // The capture ends before the first ASSERT, because an early return would otherwise leave it
  // open for the tests that follow.
  testing::internal::CaptureStdout();
  cv::Mat image, denoised;
  const auto error = AlgoAIRaw::StartAIRaw(Fixture("airaw.dng"), Params(), image, denoised, "");
  const std::string log = testing::internal::GetCapturedStdout();
  ASSERT_EQ(error, nullptr) << error->code;
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(\[StartAIRaw\] in \[\d+ ms\])"))) << log;
  ASSERT_EQ(image.type(), CV_8UC3);
  EXPECT_EQ(image.size(), raw_->size());

  // The identity network leaves the corrected raw within one level.
  cv::Mat corrected = raw_->clone();
  // Repeats the pipeline's correction step; the second argument must stay equal to the one in
  // StartAIRaw.
  ASSERT_EQ(rir::isp::DefectPixelCorrection(corrected, 3).code, 0);
  ASSERT_EQ(denoised.type(), CV_16UC1);
  ASSERT_EQ(denoised.size(), raw_->size());
  EXPECT_LE(cv::norm(denoised, corrected, cv::NORM_INF), 1);
  // If the correction changed nothing, the comparison above would also pass with that step left
  // out of the pipeline.
  EXPECT_GT(cv::norm(corrected, *raw_, cv::NORM_INF), 0);  // the hot pixels were corrected

  cor::LensOffset lens;
  ASSERT_EQ(lens.SetOffset(params_->offset), 0);
  cv::Mat mask;
  lens.MakeLensMask(mask);
  // The pipeline's renderer settings, written out here.
  rir::HdrRenderOptions options;
  // Taking these from RenderOptions would let a wrongly changed setting pass, since both sides
  // would change together.
  options.autoAdjust = false;
  options.maxIso = 6400;
  options.isoScale = 0.01f;
  options.preDenoised = 1;
  options.saturation = 0;
  options.blackLevelFix = false;  // lens type 34
  options.mask = mask;
  ASSERT_EQ(options.lut.LoadFromFile(Fixture("identity.ilut")).code, 0);
  cv::Mat input = corrected.clone(), expected;
  ASSERT_EQ(rir::HDR_Plus::RenderHDRImage(input, *params_, expected, options).code, 0);
  // One level is allowed because the pipeline rendered the network's output, which may itself
  // differ by one level from the corrected raw used here.
  EXPECT_LE(cv::norm(image, expected, cv::NORM_INF), 1);
}

TEST_F(AiRawPipeline, OutputDngIsReadByLibRawAndExiftool) {
  const std::string out = Temp("denoised.dng");
  // A file left by an earlier run would satisfy the existence check below.
  fs::remove(out);
  cv::Mat image, denoised;
  ASSERT_EQ(AlgoAIRaw::StartAIRaw(Fixture("airaw.dng"), Params(), image, denoised, out), nullptr);
  ASSERT_TRUE(fs::exists(out));
  const std::string identify = Shell("raw-identify -v '" + out + "' 2>&1");
  const std::string size = std::to_string(raw_->cols) + " x " + std::to_string(raw_->rows);
  EXPECT_NE(identify.find("Full size:   " + size), std::string::npos) << identify;
  EXPECT_NE(identify.find("Image size:  " + size), std::string::npos) << identify;
  // The tool writes its result beside the input under this name. A stale file must go, or it would
  // be compared in place of a missing result.
  fs::remove(out + ".pgm");
  Shell("unprocessed_raw '" + out + "' >/dev/null 2>&1");
  // The unchanged mode keeps the 16-bit single channel; the default would convert to 8-bit BGR and
  // make the comparison meaningless.
  const cv::Mat pgm = cv::imread(out + ".pgm", cv::IMREAD_UNCHANGED);
  ASSERT_EQ(pgm.size(), denoised.size());
  // No tolerance here: the file must hold exactly the pixels returned as the denoised raw.
  EXPECT_EQ(cv::norm(pgm, denoised, cv::NORM_INF), 0);
  // Numeric values without tag names, one per line in the order asked: ISO 400, exposure 0.01 s,
  // f-number 2. They show that the metadata survives replacing the raw.
  const std::string exif = Shell("exiftool -n -s3 -ISO -ExposureTime -FNumber '" + out + "'");
  EXPECT_EQ(exif, "400\n0.01\n2\n");
}

// One failing call and what it must give. The code alone does not settle rawWritten: an empty
// table path is refused before the DNG is read, a missing table only after the denoiser, and both
// give -5.
struct FailureCase {
  const char* name;
  std::string dng;
  std::shared_ptr<Param> param;
  std::string outDng;
  int code;
  bool rawWritten = false;  // the denoiser ran before the failure
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase; failures then print the case name instead of raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class AiRawFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AiRawFailure, GivesItsCodeAndLeavesTheImage) {
  const FailureCase& c = GetParam();
  // Both outputs start filled and with sizes no fixture has, since an empty image could not tell
  // "left as passed" from "cleared".
  cv::Mat image(3, 5, CV_8UC3, cv::Scalar(9, 8, 7)), raw(2, 2, CV_16U, cv::Scalar(5));
  // This second reference keeps the buffer alive, so a new allocation cannot land on the same
  // address and pass the pointer check.
  const cv::Mat before = image;
  if (!c.outDng.empty()) fs::remove(c.outDng);
  const auto error = AlgoAIRaw::StartAIRaw(c.dng, c.param, image, raw, c.outDng);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, c.code);
  EXPECT_STREQ(error->domain, "com.corvana.fcp");
  EXPECT_EQ(error->desc, "");
  EXPECT_EQ(image.data, before.data);
  EXPECT_EQ(image.size(), cv::Size(5, 3));
  // The pointer check would miss a write into the same buffer; the last pixel, row 2 and column 4,
  // is looked at for that.
  EXPECT_EQ(image.at<cv::Vec3b>(2, 4), cv::Vec3b(9, 8, 7));
  // Up to the denoiser nothing reaches the raw output; after it, the raw does.
  EXPECT_EQ(raw.size(), c.rawWritten ? cv::Size(2048, 256) : cv::Size(2, 2));
  if (!c.outDng.empty()) { EXPECT_FALSE(fs::exists(c.outDng)); }
}

// The cases follow the order of the codes. Those marked true fail after the denoiser: writing,
// loading a table whose path is given, and rendering. The closing lambda turns the names into test
// names, which may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Codes, AiRawFailure,
    ::testing::Values(
        FailureCase{"empty_path", "", Params(), "", -1},
        FailureCase{"missing_dng", Fixture("no_such.dng"), Params(), "", -1},
        FailureCase{"not_a_dng", Fixture("not_a_dng.dng"), Params(), "", -1},
        FailureCase{"eight_bit_raw", Fixture("eight_bit.dng"), Params(), "", -1},
        FailureCase{"iso_0", Fixture("iso0.dng"), Params(), "", -2},
        FailureCase{"no_offset", Fixture("no_offset.dng"), Params(), "", -2},
        FailureCase{"no_exposure", Fixture("no_exposure.dng"), Params(), "", -2},
        FailureCase{"null_param", Fixture("airaw.dng"), nullptr, "", -3},
        FailureCase{"empty_model", Fixture("airaw.dng"), Params(""), "", -3},
        FailureCase{"missing_model", Fixture("airaw.dng"), Params(Fixture("no_such.mnn")), "", -3},
        FailureCase{"unwritable_dng", Fixture("airaw.dng"), Params(), "/nonexistent-dir/out.dng", -4, true},
        FailureCase{"empty_table_path", Fixture("airaw.dng"), Params(Model(), ""), "", -5},
        FailureCase{"missing_table", Fixture("airaw.dng"), Params(Model(), Fixture("no_such.ilut")), "", -5, true},
        FailureCase{"bad_table", Fixture("airaw.dng"), Params(Model(), Fixture("bad.ilut")), "", -5, true},
        FailureCase{"renderer_fails", Fixture("odd_cfa.dng"), Params(), "", -6, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AiRawFailureLog, RefusedInputsLogTheCheckAtE) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  cv::Mat image;
  EXPECT_NE(AlgoAIRaw::StartAIRaw(Fixture("airaw.dng"), Params(Model(), ""), image, ""), nullptr);
  // Both streams are joined, so the test does not depend on which one the logger uses.
  const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("!lut_file.empty()"), std::string::npos) << log;
  EXPECT_NE(log.find(" E "), std::string::npos) << log;
}

#ifdef COR_VISION
// Runs the real command line tool, so these tests exist only in builds that define COR_VISION as
// its path.
TEST(CorVisionAiRaw, WritesAJpegOfTheRawSize) {
  const std::string jpg = Temp("tool.jpg");
  fs::remove(jpg);
  const std::string cmd = std::string(COR_VISION) + " airaw '" + Fixture("airaw.dng") + "' '" + Model() + "' '" +
                          Fixture("identity.ilut") + "' '" + jpg + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string probe =
      Shell("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '" + jpg + "'");
  // ffprobe reads the size independently of OpenCV; the csv option drops the section name and
  // leaves width and height.
  EXPECT_EQ(probe, "2048,256\n");
}

TEST(CorVisionAiRaw, MissingModelExitsNonZeroWritingNothing) {
  const std::string jpg = Temp("tool_missing.jpg");
  fs::remove(jpg);
  const std::string cmd = std::string(COR_VISION) + " airaw '" + Fixture("airaw.dng") + "' '" +
                          Fixture("no_such.mnn") + "' '" + Fixture("identity.ilut") + "' '" + jpg + "' 2>&1";
  // The shell prints the tool's status after its output, so one captured text carries both the
  // error code and the exit value.
  const std::string out = Shell(cmd + "; echo exit=$?");
  EXPECT_NE(out.find("code -3"), std::string::npos) << out;
  EXPECT_EQ(out.find("exit=0"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(jpg));
}

TEST(CorVisionLut, AppliesATableAndRefusesABadOne) {
  const std::string in = Temp("lut_in.png"), out = Temp("lut_out.png"), bad = Temp("lut_bad.png");
  cv::Mat image(8, 8, CV_8UC3);
  // The upper bound is exclusive, so the pixels cover 0 to 255.
  cv::randu(image, 0, 256);
  ASSERT_TRUE(cv::imwrite(in, image));
  ASSERT_EQ(std::system((std::string(COR_VISION) + " lut '" + Fixture("identity.ilut") + "' '" + in + "' '" + out +
                         "' >/dev/null 2>&1")
                            .c_str()),
            0);
  // PNG is lossless, so a difference can only come from applying the table; one level is left for
  // rounding.
  EXPECT_LE(cv::norm(cv::imread(out), image, cv::NORM_INF), 1);
  // Removed first, so that its absence at the end shows the refused run wrote nothing.
  fs::remove(bad);
  EXPECT_NE(std::system((std::string(COR_VISION) + " lut '" + Fixture("bad.ilut") + "' '" + in + "' '" + bad +
                         "' >/dev/null 2>&1")
                            .c_str()),
            0);
  EXPECT_FALSE(fs::exists(bad));
}
#endif

}  // namespace
}  // namespace fcp
