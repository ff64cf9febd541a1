// The session wrapper's result codes, model files, outputs, dumps, binary
// helpers and the model descriptions.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "bva/denoiser/raw_denoiser_description.h"
#include "bva/detect/yolov3_config.h"
#include "bva/hdrnet/hdrnet_config.h"
#include "bva/reid/roi_reid_description.h"
#include "bva/saliency/saliency_detector.h"
#include "bva/util/engine_scripted.h"
#include "bva/util/mnn_pipeline.h"
#include "bva_test_models.h"

namespace bva::util {
namespace {

namespace fs = std::filesystem;

// Only these three fields of the spec are set; the others keep their defaults. An empty shape list
// leaves the model's own input shapes in place, which is why most tests can pass {} for it.
std::shared_ptr<ModelDescription> Describe(std::vector<std::string> inputs, std::vector<std::vector<int>> shapes,
                                           std::vector<std::string> outputs) {
  auto d = std::make_shared<ModelDescription>();
  d->GetSpec().inputNames = std::move(inputs);
  d->GetSpec().inputShapes = std::move(shapes);
  d->GetSpec().outputNames = std::move(outputs);
  return d;
}

// A scripted model "x" 1x3x2x4 -> "y" (and "z"), installed for one test.
class Scripted {
 public:
  // path_ is declared before model, so it is initialised first. The same shared model is held here
  // and handed to the engine, so a test can still set failSession or failRun after this
  // constructor has run.
  explicit Scripted(std::string path) : path_(std::move(path)), model(std::make_shared<engine::ScriptedModel>()) {
    // One batch of 3 planes with 2 x 4 values makes 24 floats. The plane size of 8 is what the
    // tests below use to find the green plane at index 8 and the blue one at 16.
    model->inputs = {{"x", {1, 3, 2, 4}, engine::NCHW, {}}};
    model->outputs = {{"y", {1, 2, 2, 2}, engine::NCHW, {1, 2, 3, 4, 5, 6, 7, 8}}, {"z", {1, 1, 1, 3}, engine::NCHW, {9, 8, 7}}};
    engine::InstallScriptedModel(path_, model);
  }
  // Removes the entry under the same path it was installed with. Tests declare this object before
  // their pipeline, so the pipeline is destroyed first and the entry goes last.
  ~Scripted() { engine::RemoveScriptedModel(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;

 public:
  // Public so that tests can set the failure switches and operations, and read lastInputs, the
  // values a run was given.
  std::shared_ptr<engine::ScriptedModel> model;
};

// The process id keeps test programs that run at the same time apart. Anything left under the same
// name is deleted before the folder is made, so the caller starts with an empty one and has to
// remove it when done.
fs::path TempDir(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("bva_pipeline_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// The work sits in a callable, so building the table opens no model; each row makes its own
// pipeline or files when run is called and returns the code to compare.
struct CodeCase {
  const char* what;
  int expected;
  std::function<int()> run;
};

// The parameter is an index into Cases(), not the case itself.
class PipelineCodes : public ::testing::TestWithParam<int> {};

// Builds a fresh table on each call: once to count the rows at instantiation and once in each
// test. Adding a row is enough to have it tested.
std::vector<CodeCase> Cases() {
  return {
      {"missing model file", 20,
       [] {
         // The constructor reports its outcome through GetStatus, so each pipeline below can be
         // built first and asked afterwards.
         MNNPipeline p("/nonexistent/yolov3_mnasnet05_pcd_32bit.mnn", Describe({"img"}, {{1, 3, 416, 416}}, {}),
                       SessionSetting{});
         return p.GetStatus();
       }},
      {"missing input name", 23,
       [] {
         // "img" is an input of this model, as the dump test below relies on, so the one unknown
         // name is enough to give 23.
         MNNPipeline p(bva::testing::ModelPath("detector.onnx"), Describe({"img", "nope"}, {}, {}), SessionSetting{});
         return p.GetStatus();
       }},
      {"session cannot be created", 21,
       [] {
         Scripted s("scripted://session");
         // Has to be set before the pipeline is built, because the constructor is what creates the
         // session.
         s.model->failSession = true;
         MNNPipeline p(s.path(), Describe({"x"}, {}, {}), SessionSetting{});
         return p.GetStatus();
       }},
      {"pre-processor cannot be created", 22,
       [] {
         Scripted s("scripted://process");
         MNNPipeline p(s.path(), Describe({"x"}, {}, {}), SessionSetting{});
         // This switch belongs to the engine and not to the pipeline, so it would also affect
         // pre-processors created by later tests. It is turned off again right after the one call
         // it is meant for.
         engine::SetImageProcessFailure(true);
         const int rc = p.CreateImageProcess({0, 0, 0}, {1, 1, 1}, "BGR", "RGB", "BILINEAR");
         engine::SetImageProcessFailure(false);
         // And nothing is left to convert with.
         cv::Mat img(2, 4, CV_8UC3, cv::Scalar::all(1));
         // Both checks must hold to give 22. If the creation fails as expected but the image is
         // still accepted, the result is -22, which does not match the table.
         return rc == 22 && p.SetInputImage(img, "x") == 25 ? 22 : -rc;
       }},
      {"run fails", 25,
       [] {
         Scripted s("scripted://run");
         s.model->failRun = true;
         MNNPipeline p(s.path(), Describe({"x"}, {}, {}), SessionSetting{});
         // The model loads normally and fails only when run. The -1 keeps a failure during set-up
         // from passing as the expected 25.
         return p.GetStatus() == 0 ? p.Run() : -1;
       }},
      {"lower-case format name", 3,
       [] {
         Scripted s("scripted://format");
         MNNPipeline p(s.path(), Describe({"x"}, {}, {}), SessionSetting{});
         // Format names are matched with their case: "BGR" is accepted elsewhere in this file,
         // while "bgr" gives 3.
         return p.CreateImageProcess({0, 0, 0}, {1, 1, 1}, "bgr", "RGB", "BILINEAR");
       }},
      {"unknown filter name", 6,
       [] {
         Scripted s("scripted://filter");
         MNNPipeline p(s.path(), Describe({"x"}, {}, {}), SessionSetting{});
         // The names must match in full. "BILINEAR" and "NEAREST" are accepted by other tests, but
         // the shortened "LINEAR" gives 6.
         return p.CreateImageProcess({0, 0, 0}, {1, 1, 1}, "BGR", "RGB", "LINEAR");
       }},
      {"mean and normal of fewer than three values", 22,
       [] {
         Scripted s("scripted://short");
         MNNPipeline p(s.path(), Describe({"x"}, {}, {}), SessionSetting{});
         // The normal has its three values, so the mean of two is what causes the refusal. All
         // names are valid here, which keeps codes 3 and 6 out of play.
         return p.CreateImageProcess({0, 0}, {1, 1, 1}, "BGR", "RGB", "BILINEAR");
       }},
      {"two names, one shape", 131,
       [] {
         Scripted s("scripted://resize2");
         MNNPipeline p(s.path(), Describe({"x"}, {}, {}), SessionSetting{});
         // The shape and the name are both valid on their own; it is the count of two names
         // against one shape that gives 131.
         return p.ResizeInputs({{1, 3, 4, 4}}, {"x", "x"});
       }},
      {"three-dimensional shape", 131,
       [] {
         Scripted s("scripted://resize3");
         MNNPipeline p(s.path(), Describe({"x"}, {}, {}), SessionSetting{});
         // A shape needs all four extents, so {3, 4, 4} is not completed with a batch of 1. The
         // negated code below shows a refusal that still changed the tensor.
         const int rc = p.ResizeInputs({{3, 4, 4}}, {"x"});
         // The session is left as it was.
         return p.GetInputs().at("x")->shape() == std::vector<int>({1, 3, 2, 4}) ? rc : -rc;
       }},
      {"name not in the description", 131,
       [] {
         Scripted s("scripted://resize4");
         MNNPipeline p(s.path(), Describe({"x"}, {}, {}), SessionSetting{});
         // The shape is the one that is valid for "x", so only the unknown name can cause the 131.
         return p.ResizeInputs({{1, 3, 4, 4}}, {"other"});
       }},
      {"ReadBinary on a missing file", 52,
       [] {
         float v[4];
         // The last argument counts floats, not bytes.
         return ReadBinary("/nonexistent/guide.bin", v, 4);
       }},
      {"ReadBinary on a short file", 52,
       [] {
         const fs::path dir = TempDir("short");
         std::vector<float> nine(9, 1.f);
         // Nine floats make a file of 36 bytes, while the read below asks for ten, or 40 bytes.
         // The target has room for all ten, so only the file is too short.
         WriteBinary((dir / "g.bin").string(), nine.data(), 9);
         std::vector<float> ten(10, -1.f);
         const int rc = ReadBinary((dir / "g.bin").string(), ten.data(), 10);
         // The result is kept in rc first so that the folder can be deleted before returning.
         fs::remove_all(dir);
         return rc;
       }},
      {"WriteBinary into a missing folder", 52,
       [] {
         float v[1] = {1};
         // WriteBinary does not create the folders that are missing from the path; it gives the
         // same code as a failed read.
         return WriteBinary("/nonexistent/dir/out.bin", v, 1);
       }},
  };
}

TEST_P(PipelineCodes, GivesItsCode) {
  // The lambdas capture nothing, so a copy taken from the temporary table can be run after the
  // table is gone.
  const CodeCase c = Cases()[static_cast<std::size_t>(GetParam())];
  ::testing::internal::CaptureStdout();
  // Runs between the start and end of a stdout capture, which keeps the messages of the expected
  // failures out of the test log.
  const int rc = c.run();
  ::testing::internal::GetCapturedStdout();
  // The test's name carries only the index, so the text of the row is added to tell which case
  // failed.
  EXPECT_EQ(rc, c.expected) << c.what;
}

// Range leaves out its end value, so the fourteen rows give the indices 0 to 13 and the table's
// size sets the limit by itself.
INSTANTIATE_TEST_SUITE_P(Table, PipelineCodes, ::testing::Range(0, static_cast<int>(Cases().size())));

// A pipeline whose constructor failed can still be queried: the input map is empty, Run gives 25
// and the default output is null, so callers can check any of them.
TEST(Pipeline, MissingFileLeavesNoSessionAndRefusesToRun) {
  MNNPipeline p("/nonexistent/model.mnn", Describe({"img"}, {}, {}), SessionSetting{});
  EXPECT_EQ(p.GetStatus(), 20);
  EXPECT_TRUE(p.GetInputs().empty());
  EXPECT_EQ(p.Run(), 25);
  EXPECT_EQ(p.GetOutput("default"), nullptr);
}

// cv::setNumThreads acts on the whole process. OpenCV is set to 3 threads and the session to 1, so
// a session that passed its own count on to OpenCV would show up as 1 after the run.
TEST(Pipeline, TheSessionsThreadCountLeavesOpenCvsSettingAlone) {
  const int saved = cv::getNumThreads();
  cv::setNumThreads(3);
  SessionSetting setting;
  setting.numThread = 1;
  MNNPipeline p(bva::testing::ModelPath("saliency.onnx"), Describe({"image"}, {}, {"output"}), setting);
  ASSERT_EQ(p.GetStatus(), 0);
  ASSERT_EQ(p.Run(), 0);
  EXPECT_EQ(cv::getNumThreads(), 3);
  // Gives the following tests the thread count they would have had without this one.
  cv::setNumThreads(saved);
}

// A refused call must leave the earlier converter in use. The two refused calls carry mean 0 and
// normal 1, so if either had taken effect, the red value would be 30 and not (30 - 1) * 2 = 58.
TEST(Pipeline, RejectedNamesKeepThePreviousPreProcessor) {
  Scripted s("scripted://keep");
  MNNPipeline p(s.path(), Describe({"x"}, {}, {}), SessionSetting{});
  ASSERT_EQ(p.CreateImageProcess({1, 2, 3}, {2, 2, 2}, "BGR", "RGB", "NEAREST"), 0);
  EXPECT_EQ(p.CreateImageProcess({0, 0, 0}, {1, 1, 1}, "Rgb", "RGB", "NEAREST"), 3);
  EXPECT_EQ(p.CreateImageProcess({0, 0, 0}, {1, 1, 1}, "RGB", "RGB", "bilinear"), 6);
  cv::Mat img(2, 4, CV_8UC3, cv::Scalar(10, 20, 30));  // B, G, R
  ASSERT_EQ(p.SetInputImage(img, "x"), 0);
  ASSERT_EQ(p.Run(), 0);
  // lastInputs holds what the model received in the run, so it can only be read after Run. Each
  // plane has 2 x 4 = 8 values, hence the steps of 8 below.
  const std::vector<float>& in = s.model->lastInputs.at("x");
  EXPECT_FLOAT_EQ(in[0], (30 - 1) * 2.f);   // red plane
  EXPECT_FLOAT_EQ(in[8], (20 - 2) * 2.f);   // green
  EXPECT_FLOAT_EQ(in[16], (10 - 3) * 2.f);  // blue
}

// Every refusal gives the same 25, so the message on each line is what tells them apart. The
// pre-processor is created first, so that its absence cannot be the cause.
TEST(Pipeline, ImagesThatDoNotFitTheInputAreRefused) {
  Scripted s("scripted://fit");
  MNNPipeline p(s.path(), Describe({"x"}, {}, {}), SessionSetting{});
  ASSERT_EQ(p.CreateImageProcess({0, 0, 0}, {1, 1, 1}, "BGR", "RGB", "BILINEAR"), 0);
  cv::Mat big(4, 8, CV_8UC3, cv::Scalar::all(1));
  EXPECT_EQ(p.SetInputImage(big, "x"), 25) << "wrong size";
  EXPECT_EQ(p.SetInputImage(cv::Mat(2, 4, CV_8UC4, cv::Scalar::all(1)), "x"), 25) << "wrong channel count";
  // The 4 x 2 cut has the right size and type, but its rows are 24 bytes apart in the larger image
  // while each holds just 12 bytes of pixels.
  EXPECT_EQ(p.SetInputImage(big(cv::Rect(0, 0, 4, 2)), "x"), 25) << "not continuous";
  // "y" exists in the model, but as an output.
  EXPECT_EQ(p.SetInputImage(cv::Mat(2, 4, CV_8UC3), "y"), 25) << "not an input";
  // The clone packs the same pixels into rows without gaps and is accepted, which shows that the
  // layout alone was refused above.
  EXPECT_EQ(p.SetInputImage(big(cv::Rect(0, 0, 4, 2)).clone(), "x"), 0);
}

TEST(Pipeline, SetInputDataRepacksEveryDimensionType) {
  Scripted s("scripted://data");
  MNNPipeline p(s.path(), Describe({"x"}, {}, {}), SessionSetting{});
  std::vector<float> nchw(24);
  // Each value equals its own index, so a value that lands in the wrong place is visible in the
  // comparison.
  for (int i = 0; i < 24; ++i) nchw[static_cast<std::size_t>(i)] = static_cast<float>(i);
  // The same tensor in NHWC and NC4HW4 order.
  std::vector<float> nhwc(24), nc4(32, 0.f);
  // NC4HW4 rounds the 3 channels up to 4, so it needs 4 x 8 = 32 floats where the others need 24.
  // The fourth lane of each pixel keeps its 0 and must not reach the model.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 8; ++i) {
      // For channel 1 of pixel 2, the source is nchw[10]; it goes to nhwc[7], as 2 * 3 + 1, and to
      // nc4[9], as 2 * 4 + 1.
      nhwc[static_cast<std::size_t>(i * 3 + c)] = nchw[static_cast<std::size_t>(c * 8 + i)];
      nc4[static_cast<std::size_t>(i * 4 + c)] = nchw[static_cast<std::size_t>(c * 8 + i)];
    }
  // The dimension type is 1 for NCHW, 0 for NHWC and 2 for NC4HW4. All three must give the model
  // the same NCHW values.
  for (auto [type, data] : {std::pair{1, &nchw}, std::pair{0, &nhwc}, std::pair{2, &nc4}}) {
    // The matrix is only a header over the vector's memory, so the vector has to live until the
    // call returns. It is one row whose length is the number of floats.
    p.SetInputData(cv::Mat(1, static_cast<int>(data->size()), CV_32F, data->data()), "x", type);
    ASSERT_EQ(p.Run(), 0);
    EXPECT_EQ(s.model->lastInputs.at("x"), nchw) << "dimension type " << type;
  }
  // A blob longer than the tensor is cut at the tensor's end.
  std::vector<float> longer(100, 5.f);
  // Only the first 24 of the 100 floats fit; the run must see those and nothing must be written
  // past them.
  p.SetInputData(cv::Mat(1, 100, CV_32F, longer.data()), "x", 1);
  ASSERT_EQ(p.Run(), 0);
  EXPECT_EQ(s.model->lastInputs.at("x"), std::vector<float>(24, 5.f));
}

TEST(Pipeline, DefaultOutputIsTheFirstAndNamesFindTheOthers) {
  Scripted s("scripted://outputs");
  MNNPipeline p(s.path(), Describe({"x"}, {}, {"y", "z"}), SessionSetting{});
  ASSERT_EQ(p.Run(), 0);
  ASSERT_NE(p.GetOutput("default"), nullptr);
  // The same tensor is expected, not merely equal values: "default" stands for the first name in
  // the description's list.
  EXPECT_EQ(p.GetOutput("default"), p.GetOutput("y"));
  EXPECT_EQ(p.GetOutput("z")->host<float>()[2], 7.f);
  // An unknown name gives null, so callers must test the pointer before using host.
  EXPECT_EQ(p.GetOutput("missing"), nullptr);
  EXPECT_EQ(p.GetOutputs().size(), 2u);
}

TEST(Pipeline, ResizeInputsReshapesTheNamedInput) {
  Scripted s("scripted://resize");
  MNNPipeline p(s.path(), Describe({"x"}, {}, {}), SessionSetting{});
  // The input grows from 24 values to 1 x 3 x 4 x 6 = 72, so the tensor cannot simply keep its old
  // extents.
  ASSERT_EQ(p.ResizeInputs({{1, 3, 4, 6}}, {"x"}), 0);
  EXPECT_EQ(p.GetInputs().at("x")->shape(), std::vector<int>({1, 3, 4, 6}));
}

TEST(Pipeline, ModelFilesOpenByContentThenByTheOnnxStem) {
  const fs::path dir = TempDir("files");
  const fs::path onnx = bva::testing::ModelPath("saliency.onnx");
  auto desc = Describe({"image"}, {}, {"output"});
  // An ".mnn" name whose content is ONNX.
  fs::copy_file(onnx, dir / "saliency_1bcb4361.mnn");
  // The file's content decides how it is opened; the extension does not have to match.
  EXPECT_EQ(MNNPipeline((dir / "saliency_1bcb4361.mnn").string(), desc, SessionSetting{}).GetStatus(), 0);
  // An ".mnn" name that holds something else, beside the ONNX stem.
  { std::ofstream((dir / "yolo.mnn").string()) << "MNN model bytes"; }
  // The text is no ONNX model and there is no yolo.onnx in the folder yet, so nothing can be
  // loaded.
  EXPECT_EQ(MNNPipeline((dir / "yolo.mnn").string(), desc, SessionSetting{}).GetStatus(), 20);
  fs::copy_file(onnx, dir / "yolo.onnx");
  // The path is the same as in the failing case above; only the ONNX file with the same stem has
  // been added. The fallback therefore looks beside the given file when its own content cannot be
  // used.
  EXPECT_EQ(MNNPipeline((dir / "yolo.mnn").string(), desc, SessionSetting{}).GetStatus(), 0);
  // Truncated ONNX content is not a model.
  {
    // Binary mode keeps the bytes unchanged on the way in and out, so the cut is the only
    // difference from the working model.
    std::ifstream in(onnx, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream((dir / "cut.onnx").string(), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  EXPECT_EQ(MNNPipeline((dir / "cut.onnx").string(), desc, SessionSetting{}).GetStatus(), 20);
  fs::remove_all(dir);
}

TEST(Pipeline, DumpsTakeFileSafeOperationNames) {
  Scripted s("scripted://dump");
  // Used as a file name, the slashes in this name would point into folders that do not exist. The
  // dump files must therefore carry underscores, while the printed text keeps the original name.
  s.model->operations = {{"block/conv/1", {"x"}, {"y"}}};
  MNNPipeline p(s.path(), Describe({"x"}, {}, {"y"}), SessionSetting{});
  const fs::path dir = TempDir("dump");
  bool sync = true, in = true, out = true;
  std::string folder = dir.string();
  int type = 1;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(p.RunWithDump(sync, folder, in, out, type), 0);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // Extents are printed from the innermost outwards, so the input {1, 3, 2, 4} appears as 4 X 2 X
  // 3 X 1. The 0 is the index of the input within the operation, and it also ends the file name.
  EXPECT_NE(printed.find("Dump block/conv/1 Input, 0, 4 X 2 X 3 X 1"), std::string::npos) << printed;
  EXPECT_NE(printed.find("W, H, C, B: 2 X 2 X 2 X 1, block/conv/1 : 0"), std::string::npos) << printed;
  ASSERT_TRUE(fs::exists(dir / "input_block_conv_1_0"));
  // The output dump: rows of the last extent, tab after every value.
  EXPECT_EQ(bva::testing::ReadText((dir / "output_block_conv_1_0").string()), "1\t2\t\n3\t4\t\n5\t6\t\n7\t8\t\n");
  fs::remove_all(dir);
}

// Dumping must only observe: the results have to equal those of a plain run on the same session
// and input.
TEST(Pipeline, OnnxRunsWithDumpGiveTheOutputsOfARun) {
  MNNPipeline p(bva::testing::ModelPath("detector.onnx"), Describe({"img"}, {}, {}), SessionSetting{});
  ASSERT_EQ(p.GetStatus(), 0);
  ASSERT_EQ(p.Run(), 0);
  // Copies the 24 x 26 x 26 = 16224 values out, because the second run can write into the same
  // tensor memory that host points to.
  const std::vector<float> plain(p.GetOutput("feature1")->host<float>(),
                                 p.GetOutput("feature1")->host<float>() + 24 * 26 * 26);
  const fs::path dir = TempDir("onnxdump");
  bool sync = true, in = true, out = true;
  std::string folder = dir.string();
  int type = 1;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(p.RunWithDump(sync, folder, in, out, type), 0);
  ::testing::internal::GetCapturedStdout();
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  // Only a lower bound, so a model with further operations that are dumped still passes.
  EXPECT_GE(files, 6);  // the inputs and outputs of three pools and three convolutions
  const float* dumped = p.GetOutput("feature1")->host<float>();
  EXPECT_EQ(std::vector<float>(dumped, dumped + plain.size()), plain);
  fs::remove_all(dir);
}

// A failure gives the same code as Run does, here with the sync, input and output flags all off.
TEST(Pipeline, FailedRunsWithDumpGive25) {
  Scripted s("scripted://dumpfail");
  s.model->failRun = true;
  MNNPipeline p(s.path(), Describe({"x"}, {}, {"y"}), SessionSetting{});
  bool sync = false, in = false, out = false;
  std::string folder = "/tmp";
  int type = 1;
  EXPECT_EQ(p.RunWithDump(sync, folder, in, out, type), 25);
}

TEST(BinaryFiles, RoundTripAndMessages) {
  const fs::path dir = TempDir("bin");
  std::vector<float> ten(10);
  // Multiples of 0.5 are exact in binary, so the values can be compared with plain equality after
  // the round trip.
  for (int i = 0; i < 10; ++i) ten[static_cast<std::size_t>(i)] = 0.5f * static_cast<float>(i);
  ASSERT_EQ(WriteBinary((dir / "g.bin").string(), ten.data(), 10), 0);
  // Ten floats of 4 bytes each make 40, so the file holds the bare values without a header or
  // count.
  EXPECT_EQ(fs::file_size(dir / "g.bin"), 40u);
  std::vector<float> back(10, -1.f);
  EXPECT_EQ(ReadBinary((dir / "g.bin").string(), back.data(), 10), 0);
  EXPECT_EQ(back, ten);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ReadBinary("/nonexistent/x.bin", back.data(), 10), 52);
  // The message is compared letter for letter, line end included, so a change of its wording has
  // to be made here too.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Read binary data /nonexistent/x.bin failed!\n");
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(WriteBinary("/nonexistent/x.bin", back.data(), 10), 52);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Write binary data /nonexistent/x.bin falied!\n");
  fs::remove_all(dir);
}

TEST(TensorHelpers, FloatsAndBytes) {
  cv::Mat img(2, 2, CV_8UC3);
  // The largest byte is 11 * 20 = 220, so no value wraps around.
  for (int i = 0; i < 12; ++i) img.data[i] = static_cast<unsigned char>(i * 20);
  std::vector<float> f(12);
  ImageToFloat(img, f.data());
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(f[static_cast<std::size_t>(i)], i * 20 / 255.f);
  const float values[5] = {-0.5f, 0.f, 0.5f, 0.999f, 2.f};
  unsigned char bytes[5];
  FloatToImage(values, bytes, 5);
  // Values are clamped to the range 0 to 1, scaled by 255 and cut off, not rounded: 0.5 gives
  // 127.5 and becomes 127, and 0.999 gives 254.745 and becomes 254.
  EXPECT_EQ(std::vector<int>(bytes, bytes + 5), std::vector<int>({0, 0, 127, 254, 255}));
  engine::Tensor t({1, 3, 2, 2}, engine::NCHW);
  cv::Mat m(2, 2, CV_32FC3, cv::Scalar(1, 2, 3));
  CopyMatToTensor(m, &t);
  // A plane of the 2 x 2 tensor has four values, so index 4 is the start of the second one, filled
  // from the second channel.
  EXPECT_EQ(t.host<float>()[4], 2.f);
}

TEST(Descriptions, TheFiveModels) {
  // Holds the expected spec beside the description under test. The fields are filled by position,
  // so their order must follow the rows below.
  struct Row {
    std::shared_ptr<ModelDescription> d;
    const char* name;
    std::vector<std::string> in;
    std::vector<std::vector<int>> shapes;
    std::vector<std::string> out;
    std::vector<std::vector<int>> outShapes;
    bool flag;
  };
  // The re-identification row expects everything empty, so that description names no inputs or
  // outputs of its own. Two rows share the name "unknown", so a failure message alone may not tell
  // which one it came from.
  const Row rows[] = {
      {std::make_shared<Yolov3DetectionModelDescription>(), "yolov3", {"img"}, {{1, 3, 416, 416}},
       {"feature0", "feature1", "feature2"}, {}, true},
      {std::make_shared<saliency::SaliencyModelDescription>(), "mobilenetv2", {"image"}, {{1, 3, 256, 512}},
       {"output"}, {}, false},
      {std::make_shared<hdrnet::HdrnetModelDescription>(), "unknown", {"lowres_input:0"}, {{1, 3, 256, 256}},
       {"output_coefficients"}, {}, false},
      {std::make_shared<RoiReIDModelDescription>(), "", {}, {}, {}, {}, false},
      {std::make_shared<denoiser::RawDenoiserModelDescription>(), "unknown", {"Placeholder"}, {{1, 4, 1024, 1520}},
       {"sub"}, {{1, 4, 1024, 1520}}, false},
  };
  for (const Row& r : rows) {
    const ModelSpec& s = r.d->GetSpec();
    EXPECT_EQ(s.name, r.name);
    EXPECT_EQ(s.inputNames, r.in) << r.name;
    EXPECT_EQ(s.inputShapes, r.shapes) << r.name;
    EXPECT_EQ(s.outputNames, r.out) << r.name;
    EXPECT_EQ(s.outputShapes, r.outShapes) << r.name;
    EXPECT_EQ(s.flag, r.flag) << r.name;
  }
  hdrnet::HdrnetConfig hdr;
  EXPECT_EQ(hdr.setting.forwardType, 0);
  EXPECT_EQ(hdr.setting.precision, 0);
  EXPECT_EQ(hdr.setting.numThread, 4);
  EXPECT_EQ(hdr.GetGridShape(), std::vector<int>({3, 8, 16, 16}));
  // The config has to hand out a description that agrees with the HDRnet row of the table above.
  EXPECT_EQ(hdr.GetDescription()->GetSpec().inputNames, std::vector<std::string>({"lowres_input:0"}));
}

}  // namespace
}  // namespace bva::util
