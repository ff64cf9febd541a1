// The image pre-processor against OpenCV's blob maker and plain matrix
// arithmetic, its vector path against its scalar twin; feature maps in each
// memory order; the small vision helpers.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

#include "bva/util/engine_scripted.h"
#include "bva/util/feature_map.h"
#include "bva/util/mnn_pipeline.h"
#include "bva/util/vision_utils.h"

namespace bva::util {
namespace {

namespace fs = std::filesystem;

// The generator is seeded from the argument, so a failure can be repeated with the same pixels.
// The upper bound is exclusive, which gives bytes from 0 to 255.
cv::Mat RandomImage(int rows, int cols, int channels, int seed) {
  cv::Mat m(rows, cols, CV_8UC(channels));
  cv::RNG rng(static_cast<std::uint64_t>(seed));
  rng.fill(m, cv::RNG::UNIFORM, 0, 256);
  return m;
}

// The three planes the pipeline feeds for `image` in `format`, through a
// scripted model's input of the image's size.
std::vector<float> Feed(const cv::Mat& image, const std::string& format, const std::vector<float>& mean,
                        const std::vector<float>& normal) {
  // One fixed path is enough because each call installs the model and removes it before returning.
  const std::string path = "scripted://feed";
  auto model = std::make_shared<engine::ScriptedModel>();
  // The input takes its size from the image, so SetInputImage has no reason to refuse it for its
  // extents.
  model->inputs = {{"img", {1, 3, image.rows, image.cols}, engine::NCHW, {}}};
  engine::InstallScriptedModel(path, model);
  auto desc = std::make_shared<ModelDescription>();
  desc->GetSpec().inputNames = {"img"};
  MNNPipeline p(path, desc, SessionSetting{});
  std::vector<float> out;
  // The chain stops at the first failing step and leaves out empty. Callers need no code of their
  // own for that, since MaxDiff treats the wrong length as a huge difference.
  if (p.CreateImageProcess(mean, normal, format, "RGB", "BILINEAR") == 0 && p.SetInputImage(image, "img") == 0 &&
      p.Run() == 0)
    out = model->lastInputs["img"];
  engine::RemoveScriptedModel(path);
  return out;
}

double MaxDiff(const std::vector<float>& a, const float* b, std::size_t n) {
  // A length that differs, including the empty result of a failed Feed, returns a number far above
  // every tolerance used here, so it cannot pass as a match.
  if (a.size() != n) return 1e30;
  double worst = 0;
  // Subtracts in double, so the comparison adds no float rounding of its own.
  for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(double(a[i]) - b[i]));
  return worst;
}

// The two last fields serve different references: swapRB goes to blobFromImage, and toRgb to
// cvtColor in the matrix test.
struct FormatCase {
  const char* name;
  int channels;
  bool swapRB;  // stored as B, G, R (and A)
  int toRgb;    // OpenCV's conversion to RGB, -1 for none
};
const FormatCase kFormats[] = {{"RGBA", 4, false, cv::COLOR_RGBA2RGB},
                               {"RGB", 3, false, -1},
                               {"BGR", 3, true, cv::COLOR_BGR2RGB},
                               {"BGRA", 4, true, cv::COLOR_BGRA2RGB}};

// blobFromImage is given a single scale for all channels, so it can only act as the reference when
// the three normals are equal. The next test covers normals that differ.
TEST(PreProcessor, EqualsBlobFromImageForAUniformNormal) {
  const std::vector<float> mean{12.f, 100.f, 200.f};  // red, green, blue
  const float scale = 1.f / 255.f;
  // A width of 53 is no multiple of 4 or 8, so code that handles pixels in groups also has to deal
  // with a remainder at the end of a row; 416 leaves none.
  for (const cv::Size size : {cv::Size(416, 416), cv::Size(53, 21)}) {
    for (const FormatCase& f : kFormats) {
      const cv::Mat img = RandomImage(size.height, size.width, f.channels, f.channels * 7 + size.width);
      const std::vector<float> ours = Feed(img, f.name, mean, {scale, scale, scale});
      // blobFromImage swaps first, then takes the mean in R, G, B order.
      const cv::Scalar peerMean(mean[0], mean[1], mean[2], 0);
      // The empty size keeps the image's own extents, so no resizing takes part in the comparison.
      // The mean is subtracted before the scale is applied, the same order as in the pipeline.
      const cv::Mat blob = cv::dnn::blobFromImage(img, scale, cv::Size(), peerMean, f.swapRB, false, CV_32F);
      // Four-channel images give a blob with a fourth plane for alpha. Only the first three planes
      // are compared, because the pipeline feeds no alpha.
      EXPECT_LE(MaxDiff(ours, blob.ptr<float>(), 3 * img.total()), 1e-6) << f.name << " " << size;
    }
  }
}

// Redoes the conversion one step at a time with plain OpenCV calls, so that a different mean and
// normal for each channel can be checked.
TEST(PreProcessor, EqualsMatrixArithmeticForTheReIdentificationConstants) {
  const std::vector<float> mean{123.675f, 116.28f, 103.53f};
  const std::vector<float> normal{1.f / 58.395f, 1.f / 57.12f, 1.f / 57.375f};
  for (const FormatCase& f : kFormats) {
    const cv::Mat img = RandomImage(64, 37, f.channels, f.channels + 3);
    const std::vector<float> ours = Feed(img, f.name, mean, normal);
    cv::Mat rgb;
    if (f.toRgb < 0)
      rgb = img;
    else
      cv::cvtColor(img, rgb, f.toRgb);
    cv::Mat fl;
    // Has to come before the subtraction: in 8 bits, a red value of 0 minus 123.675 would be
    // clamped to 0 and the negative result lost.
    rgb.convertTo(fl, CV_32F);
    cv::subtract(fl, cv::Scalar(mean[0], mean[1], mean[2]), fl);
    cv::multiply(fl, cv::Scalar(normal[0], normal[1], normal[2]), fl);
    std::vector<cv::Mat> planes;
    cv::split(fl, planes);
    cv::Mat all;
    // Stacks the planes on top of each other into one continuous matrix, which is the R, G, B
    // plane order of the model's input and can be read through one pointer.
    cv::vconcat(planes, all);
    // The tolerance is wider than in the blob test because the steps here can round differently
    // from the single conversion.
    EXPECT_LE(MaxDiff(ours, all.ptr<float>(), 3 * img.total()), 1e-5) << f.name;
  }
}

// Goes through all 16 pairs of source and target format, including pairs with equal formats and
// those that add or drop alpha.
TEST(PreProcessor, VectorPathGivesTheScalarTwinsBytes) {
  const engine::ImageFormat formats[] = {engine::RGBA, engine::RGB, engine::BGR, engine::BGRA};
  for (engine::ImageFormat src : formats)
    for (engine::ImageFormat dst : formats) {
      engine::ImageProcess::Config config;
      config.sourceFormat = src;
      config.destFormat = dst;
      for (int c = 0; c < 4; ++c) {
        // Every channel gets its own constants, for example 20.5 and 0.03 for channel 2, so a path
        // that mixes up two channels gives different bytes.
        config.mean[c] = 10.f * static_cast<float>(c) + 0.5f;
        config.normal[c] = 0.01f * static_cast<float>(c + 1);
      }
      // The object comes from create and must go back through destroy, so the pointer carries that
      // function as its deleter. This also frees it when an assertion leaves the test early.
      std::unique_ptr<engine::ImageProcess, void (*)(engine::ImageProcess*)> process(
          engine::ImageProcess::create(config), engine::ImageProcess::destroy);
      ASSERT_TRUE(process);
      // The target can have three or four channels, so the tensors are sized for each pair.
      const int dc = engine::ImageProcess::Channels(dst);
      // The odd width of 61 leaves pixels over after any even group size, so the end of a row is
      // compared as well.
      const cv::Mat img = RandomImage(7, 61, engine::ImageProcess::Channels(src), src * 5 + dst);
      engine::Tensor a({1, dc, 7, 61}, engine::NCHW), b({1, dc, 7, 61}, engine::NCHW);
      ASSERT_EQ(process->convert(img.data, 61, 7, 0, &a), engine::NO_ERROR);
      ASSERT_EQ(process->convertScalar(img.data, 61, 7, 0, &b), engine::NO_ERROR);
      // Compares bits and not values, so even a last-digit rounding difference or a changed sign
      // of zero fails.
      EXPECT_EQ(0, std::memcmp(a.host<float>(), b.host<float>(), static_cast<std::size_t>(a.size())))
          << src << " -> " << dst;
    }
}

TEST(FeatureMaps, NchwNhwcAndFlat) {
  engine::Tensor nchw({1, 2, 64, 128}, engine::NCHW);
  // Each element holds its own index, so the value that At returns tells which position it read.
  for (int i = 0; i < nchw.elementSize(); ++i) nchw.host<float>()[i] = static_cast<float>(i);
  MNNFeatureMap a(&nchw);
  EXPECT_EQ(a.GetChannel(), 2);
  EXPECT_EQ(a.GetHeight(), 64);
  EXPECT_EQ(a.GetWidth(), 128);
  EXPECT_EQ(a.GetCount(), 16384);
  // Channel 1 starts after one full plane of 64 * 128 = 8192 values.
  EXPECT_EQ(a.At(0, 1, 0, 0), 8192.f);
  // Row 3 and column 5 add 3 * 128 + 5 = 389, which gives 8581.
  EXPECT_EQ(a.At(0, 1, 3, 5), 8192.f + 3 * 128 + 5);

  engine::Tensor nhwc({1, 64, 128, 2}, engine::NHWC);
  for (int i = 0; i < nhwc.elementSize(); ++i) nhwc.host<float>()[i] = static_cast<float>(i);
  MNNFeatureMap b(&nhwc);
  EXPECT_EQ(b.GetChannel(), 2);
  EXPECT_EQ(b.GetHeight(), 64);
  EXPECT_EQ(b.GetWidth(), 128);
  // Channels lie next to each other here, so channel 1 at row 7 and column 9 is (7 * 128 + 9) * 2
  // + 1 = 1811. The last triple is the final element of the tensor.
  for (auto [c, h, w] : {std::tuple{0, 0, 0}, std::tuple{1, 7, 9}, std::tuple{1, 63, 127}})
    EXPECT_EQ(b.At(0, c, h, w), static_cast<float>((h * 128 + w) * 2 + c));

  // With two dimensions the second becomes the width, while channel and height count as 1.
  engine::Tensor flat({1, 512}, engine::NCHW);
  MNNFeatureMap f(&flat);
  EXPECT_EQ(f.GetChannel(), 1);
  EXPECT_EQ(f.GetHeight(), 1);
  EXPECT_EQ(f.GetWidth(), 512);
  EXPECT_EQ(f.GetCount(), 512);

  // The copy stays when the source changes.
  nchw.host<float>()[8192] = -1.f;
  EXPECT_EQ(a.At(0, 1, 0, 0), 8192.f);
}

TEST(FeatureMaps, MoreThanFourDimensionsGiveAnEmptyMap) {
  engine::Tensor five({1, 2, 3, 4, 5}, engine::NCHW);
  MNNFeatureMap m(&five);
  EXPECT_EQ(m.GetCount(), 0);
  EXPECT_EQ(m.GetChannel(), 0);
  // A null tensor is accepted and gives the same empty map as one with too many dimensions.
  MNNFeatureMap none(nullptr);
  EXPECT_EQ(none.GetCount(), 0);
}

TEST(FeatureMaps, CopyToMatRowChecksTheWidth) {
  engine::Tensor t({1, 256}, engine::NCHW);
  for (int i = 0; i < 256; ++i) t.host<float>()[i] = static_cast<float>(i);
  MNNFeatureMap m(&t);
  cv::Mat wide(2, 512, CV_32F, cv::Scalar(3));
  // A row of 512 is refused with 16 for a map of 256, although the data would fit. The check that
  // follows makes sure that no part of the matrix was written.
  EXPECT_EQ(CopyToMatRow(m, 1, wide), 16);
  EXPECT_EQ(cv::countNonZero(wide != 3), 0);
  cv::Mat fit(2, 256, CV_32F, cv::Scalar(3));
  EXPECT_EQ(CopyToMatRow(m, 1, fit), 0);
  EXPECT_EQ(fit.at<float>(1, 255), 255.f);
  // Row 0 keeps its 3, so only the requested row was filled.
  EXPECT_EQ(fit.at<float>(0, 255), 3.f);
}

TEST(FeatureMaps, TextDump) {
  engine::Tensor t({1, 2, 2, 2}, engine::NCHW);
  // Quarters are exact both in binary and in five decimals, so the text can be compared as a
  // whole.
  for (int i = 0; i < 8; ++i) t.host<float>()[i] = static_cast<float>(i) / 4.f;
  MNNFeatureMap m(&t);
  const fs::path path = fs::temp_directory_path() / ("bva_fm_" + std::to_string(::getpid()) + ".txt");
  DumpFeatureMap(m, path.string());
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Two spaces follow every value, also the last in a row, and an empty line closes each channel.
  EXPECT_EQ(text,
            "[channel: 0]\n[row: 0]\n0.00000  0.25000  \n[row: 1]\n0.50000  0.75000  \n\n"
            "[channel: 1]\n[row: 0]\n1.00000  1.25000  \n[row: 1]\n1.50000  1.75000  \n\n");
  fs::remove(path);
  ::testing::internal::CaptureStdout();
  // The failure to open the file is only seen in the printed message.
  DumpFeatureMap(m, "/nonexistent/dir/map.txt");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "failed to open file:/nonexistent/dir/map.txt\n");
}

TEST(VisionUtils, LabelFilesAndText) {
  const fs::path path = fs::temp_directory_path() / ("bva_labels_" + std::to_string(::getpid()) + ".txt");
  { std::ofstream(path) << "person\n  car  \n\ndog\t\n"; }
  // Lines are added to what the vector already holds, so "kept" must still be first.
  std::vector<std::string> lines{"kept"};
  EXPECT_TRUE(ReadLines(path.string(), lines));
  // Each line is trimmed and the empty one is skipped, so an entry's index can be lower than its
  // line number in the file.
  EXPECT_EQ(lines, std::vector<std::string>({"kept", "person", "car", "dog"}));
  fs::remove(path);
  EXPECT_FALSE(ReadLines("/nonexistent/labels.txt", lines));
  // A file that cannot be opened leaves the earlier entries as they were.
  EXPECT_EQ(lines.size(), 4u);
  std::string t = " \t\v\f\r\n a b \n";
  // Only the ends are trimmed; the space between a and b stays.
  EXPECT_EQ(Trim(t), "a b");
  std::string l = "  x ", r = "  x ";
  EXPECT_EQ(TrimLeft(l), "x ");
  EXPECT_EQ(TrimRight(r), "  x");
  // The folder is dropped and the name is split at its last dot, so "v2" stays in the stem.
  EXPECT_EQ(SplitFileName("/data/models/yolov3.v2.mnn"), std::make_pair(std::string("yolov3.v2"), std::string("mnn")));
  EXPECT_EQ(SplitFileName("saliency.mnn"), std::make_pair(std::string("saliency"), std::string("mnn")));
  // The dot belongs to the folder and must not count, so the extension is empty.
  EXPECT_EQ(SplitFileName("/a.b/model"), std::make_pair(std::string("model"), std::string()));
}

TEST(VisionUtils, LogisticAndSoftmax) {
  EXPECT_EQ(Sigmoid(0.f), 0.5f);
  std::vector<float> even{0.f, 0.f};
  SoftmaxInPlace(even);
  EXPECT_FLOAT_EQ(even[0], 0.5f);
  EXPECT_FLOAT_EQ(even[1], 0.5f);
  // exp(ln 3) is 3 and exp(0) is 1, so the shares are 3/4 and 1/4.
  std::vector<float> three{std::log(3.f), 0.f};
  SoftmaxInPlace(three);
  EXPECT_FLOAT_EQ(three[0], 0.75f);
  EXPECT_FLOAT_EQ(three[1], 0.25f);
  std::vector<float> none;
  // An empty vector has no largest element and no sum to divide by, so it must simply be left
  // empty.
  SoftmaxInPlace(none);
  EXPECT_TRUE(none.empty());
}

TEST(VisionUtils, ImageToTensorPlanarAndRefusals) {
  cv::Mat img(2, 2, CV_8UC3);
  // Pixel i sits at row i / 2 and column i % 2, and its tens digit tells the channel. The expected
  // planes therefore also show that the channels keep their stored order.
  for (int i = 0; i < 4; ++i) img.at<cv::Vec3b>(i / 2, i % 2) = cv::Vec3b(10 + i, 20 + i, 30 + i);
  cv::Mat tensor;
  ASSERT_EQ(ImageToTensor(img, {2, 2}, tensor, true, 1.f, cv::Scalar(0, 0, 0, 0), cv::Scalar(1, 1, 1, 1)), 0);
  const float* t = tensor.ptr<float>();
  EXPECT_EQ(std::vector<float>(t, t + 12), std::vector<float>({10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33}));
  cv::Mat kept(1, 4, CV_32F, cv::Scalar(9));
  // One and two channels are refused with 3, and the target must keep its earlier size and values.
  for (int channels : {1, 2}) {
    EXPECT_EQ(ImageToTensor(cv::Mat(2, 2, CV_8UC(channels), cv::Scalar::all(1)), {2, 2}, kept, true, 1.f,
                            cv::Scalar(), cv::Scalar::all(1)),
              3);
    EXPECT_EQ(cv::countNonZero(kept != 9), 0);
  }
  // A four-channel image loses its alpha; another size is resized first.
  cv::Mat bgra(4, 4, CV_8UC4, cv::Scalar(2, 4, 6, 255));
  cv::Mat interleaved;
  ASSERT_EQ(ImageToTensor(bgra, {2, 2}, interleaved, false, 0.5f, cv::Scalar(1, 1, 1, 0), cv::Scalar(2, 2, 2, 1)), 0);
  EXPECT_EQ(interleaved.size(), cv::Size(2, 2));
  EXPECT_EQ(interleaved.type(), CV_32FC3);
  // The scale comes first, then the mean, then the division: 6 * 0.5 = 3, minus 1 is 2, divided by
  // 2 is 1. The pipeline's pre-processor subtracts the mean before scaling, so constants cannot be
  // moved from one to the other unchanged. All pixels are equal, so the resize does not change the
  // values.
  EXPECT_FLOAT_EQ(interleaved.at<cv::Vec3f>(1, 1)[2], (6 * 0.5f - 1) / 2);
}

}  // namespace
}  // namespace bva::util
