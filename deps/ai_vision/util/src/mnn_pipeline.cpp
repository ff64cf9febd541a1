// The network session wrapper and its file and tensor helpers.
#include "bva/util/mnn_pipeline.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include <opencv2/core/utils/logger.hpp>

namespace bva::util {

namespace {

// Opens a network by path, binds the inputs its description names, and then feeds, resizes, runs
// and dumps it. The constructor reports through status and statusText instead of throwing, and
// later methods check the interpreter and session for null. The bound input tensors run parallel
// to the description's input names, which is how InputByName finds them. Image input needs
// CreateImageProcess first, while float input does not. The free functions at the end move floats
// between files, images, tensors and text.
int EngineForwardType(int forwardType) {
  switch (forwardType) {
    case -1: return engine::FORWARD_AUTO;
    case 0: return engine::FORWARD_CPU;
    case 1: return engine::FORWARD_OPENCL;
    case 2: return engine::FORWARD_OPENGL;
    case 3: return engine::FORWARD_VULKAN;
    case 4: return engine::FORWARD_METAL;
    default: return engine::FORWARD_CPU;
  }
}

// Any value other than 1 and 2, zero included, means normal precision.
int EnginePrecision(int precision) {
  switch (precision) {
    case 1: return engine::PRECISION_LOW;
    case 2: return engine::PRECISION_HIGH;
    default: return engine::PRECISION_NORMAL;
  }
}

// Exact, case-sensitive names; -1 for any other text.
int FormatByName(const std::string& name) {
  static const struct {
    const char* name;
    engine::ImageFormat format;
  } kFormats[] = {{"RGBA", engine::RGBA}, {"RGB", engine::RGB}, {"BGR", engine::BGR}, {"BGRA", engine::BGRA}};
  for (const auto& f : kFormats)
    if (name == f.name) return f.format;
  return -1;
}

// Gives -1 for an unknown name, like FormatByName, so that CreateImageProcess can answer with a
// separate code for each.
int FilterByName(const std::string& name) {
  static const struct {
    const char* name;
    engine::Filter filter;
  } kFilters[] = {{"NEAREST", engine::NEAREST}, {"BILINEAR", engine::BILINEAR}, {"BICUBIC", engine::BICUBIC}};
  for (const auto& f : kFilters)
    if (name == f.name) return f.filter;
  return -1;
}

// Width, height, channels and batch of a tensor read in its own order.
void Extents(const engine::Tensor& t, int& w, int& h, int& c, int& b) {
  // Axes the tensor lacks read as 1: NCHW {1, 10} gives b 1, c 10, h 1, w 1.
  auto at = [&t](int i) { return i < t.dimensions() ? t.length(i) : 1; };
  b = at(0);
  if (t.getDimensionType() == engine::NHWC) {
    h = at(1);
    w = at(2);
    c = at(3);
  } else {
    c = at(1);
    h = at(2);
    w = at(3);
  }
}

// Operation names may contain slashes, which would point into subfolders of the dump folder;
// "conv1/relu" becomes "conv1_relu".
std::string SafeName(std::string name) {
  for (char& ch : name)
    if (ch == '/') ch = '_';
  return name;
}

}  // namespace

MNNPipeline::MNNPipeline(const std::string& modelPath, std::shared_ptr<ModelDescription> desc,
                         const SessionSetting& setting)
    : description(std::move(desc)) {
  status = 0;
  engine::Interpreter* raw = engine::Interpreter::createFromFile(modelPath.c_str());
  if (!raw) {
    status = 20;
    statusText = "the network " + modelPath + " cannot be read as a network";
    return;
  }
  // The deleter returns the object through destroy, the counterpart of createFromFile.
  interpreter = std::shared_ptr<engine::Interpreter>(raw, [](engine::Interpreter* i) { engine::Interpreter::destroy(i); });
  engine::BackendConfig backend;
  backend.memory = engine::MEMORY_NORMAL;
  backend.power = engine::POWER_NORMAL;
  backend.precision = EnginePrecision(setting.precision);
  engine::ScheduleConfig config;
  config.saveTensors.clear();
  config.path.clear();
  config.backupType = engine::FORWARD_CPU;
  config.numThread = setting.numThread;
  config.type = EngineForwardType(setting.forwardType);
  // The config holds the address of a local, which lasts until the constructor ends and so covers
  // the createSession call.
  config.backendConfig = &backend;
  session = interpreter->createSession(config);
  // The interpreter stays set here although there is no session, which is why later methods test
  // both.
  if (!session) {
    status = 21;
    statusText = "the network " + modelPath + " gives no session to run";
    return;
  }
  // Without a description the session can still run, but no input is bound, so the setters that go
  // by name find nothing.
  if (!description) return;
  for (const std::string& name : description->GetSpec().inputNames) {
    engine::Tensor* t = interpreter->getSessionInput(session, name.c_str());
    if (!t) {
      status = 23;
      std::vector<std::string> has, outputs;
      // The model is loaded a second time on this failure path alone, to list the inputs it does
      // have in the message.
      engine::Interpreter::readPorts(modelPath.c_str(), has, outputs);
      std::string listed;
      for (const std::string& input : has) listed += (listed.empty() ? "\"" : ", \"") + input + "\"";
      statusText = "the network " + modelPath + " has no input \"" + name + "\" (its inputs: " +
                   (listed.empty() ? std::string("none") : listed) + ")";
      CV_LOG_ERROR(NULL, statusText);
      // Binding stops at the first missing name, which leaves the inputs list shorter than the
      // description's names.
      break;
    }
    inputs.push_back(t);
  }
}

MNNPipeline::~MNNPipeline() {
  if (interpreter) {
    interpreter->releaseModel();
    // Frees the session and with it every tensor that the inputs list, GetInputs, GetOutputs and
    // GetOutput pointed to; such pointers must not be used after the pipeline is gone.
    if (session) interpreter->releaseSession(session);
  }
  imageProcess.reset();
  interpreter.reset();
  description.reset();
}

// Names are checked before list sizes: an unknown format gives 3, an unknown filter 6, and short
// lists or a failed creation 22. The first three checks leave an earlier image process in place,
// while a failed creation drops it.
int MNNPipeline::CreateImageProcess(const std::vector<float>& mean, const std::vector<float>& normal,
                                    const std::string& srcFormat, const std::string& dstFormat,
                                    const std::string& filter) {
  const int src = FormatByName(srcFormat);
  const int dst = FormatByName(dstFormat);
  if (src < 0 || dst < 0) return 3;
  const int filterType = FilterByName(filter);
  if (filterType < 0) return 6;
  // Three means and three normals are needed; fewer would be read past
  // their lists' ends.
  if (mean.size() < 3 || normal.size() < 3) {
    CV_LOG_ERROR(NULL, "image process: mean and normal need three values each");
    return 22;
  }
  engine::ImageProcess::Config config;
  for (int c = 0; c < 3; ++c) {
    config.mean[c] = mean[static_cast<std::size_t>(c)];
    config.normal[c] = normal[static_cast<std::size_t>(c)];
  }
  // The lists supply three channels, so the fourth gets fixed values.
  config.mean[3] = 0.f;
  config.normal[3] = 1.0f;
  config.wrap = engine::CLAMP_TO_EDGE;
  config.sourceFormat = static_cast<engine::ImageFormat>(src);
  config.destFormat = static_cast<engine::ImageFormat>(dst);
  config.filterType = static_cast<engine::Filter>(filterType);
  engine::ImageProcess* raw = engine::ImageProcess::create(config, nullptr);
  imageProcess = std::shared_ptr<engine::ImageProcess>(raw, [](engine::ImageProcess* p) {
    // A shared pointer built from a null pointer with its own deleter still calls that deleter,
    // hence the test.
    if (p) engine::ImageProcess::destroy(p);
  });
  if (!raw) {
    imageProcess.reset();
    return 22;
  }
  return 0;
}

engine::Tensor* MNNPipeline::InputByName(const std::string& name) const {
  if (!description) return nullptr;
  const std::vector<std::string>& names = description->GetSpec().inputNames;
  // Both lengths bound the loop because binding may have stopped early.
  for (std::size_t i = 0; i < names.size() && i < inputs.size(); ++i)
    if (names[i] == name) return inputs[i];
  return nullptr;
}

// Needs a bound input, an image process and a non-empty, two-dimensional, continuous 8-bit image;
// anything else gives 25 and leaves the tensor alone.
int MNNPipeline::SetInputImage(const cv::Mat& image, const std::string& name) {
  engine::Tensor* input = InputByName(name);
  if (!input || !imageProcess || image.empty() || image.depth() != CV_8U || !image.isContinuous() ||
      image.dims != 2)
    return 25;
  // The conversion receives a bare data pointer with columns and rows, so the channel count has to
  // be matched here, where the image still knows it.
  if (image.channels() != engine::ImageProcess::Channels(imageProcess->config().sourceFormat)) return 25;
  const engine::ErrorCode e = imageProcess->convert(image.data, image.cols, image.rows, 0, input);
  return e == engine::NO_ERROR ? 0 : 25;
}

void MNNPipeline::SetInputData(const cv::Mat& blob, const std::string& name, int dimensionType) {
  engine::Tensor* input = InputByName(name);
  if (!input) {
    CV_LOG_ERROR(NULL, "pipeline: \"" << name << "\" is not an input of the model");
    return;
  }
  if (blob.depth() != CV_32F || !blob.isContinuous()) {
    CV_LOG_ERROR(NULL, "pipeline: input data must be continuous 32-bit floats");
    return;
  }
  // A value outside the engine's orders is treated as NCHW.
  const int type = (dimensionType >= engine::NHWC && dimensionType <= engine::NC4HW4) ? dimensionType : engine::NCHW;
  // A zeroed staging tensor with the input's extents in the caller's order; when too few values
  // are given, the rest stay zero.
  engine::Tensor host(input, static_cast<engine::DimensionType>(type));
  // channels x rows x columns floats for an image-shaped blob; the whole
  // blob for one of more dimensions. Never more than the tensor holds.
  const std::size_t given = blob.total() * static_cast<std::size_t>(blob.channels());
  // Room includes padding. For {1, 3, 2, 2} in NC4HW4 there are 12 elements and room for 16, and a
  // blob of either length is taken without a warning.
  const std::size_t room = static_cast<std::size_t>(host.size()) / sizeof(float);
  if (given != static_cast<std::size_t>(host.elementSize()) && given != room)
    CV_LOG_WARNING(NULL, "pipeline: input data of " << given << " values for a tensor of " << host.elementSize());
  std::copy(blob.ptr<float>(), blob.ptr<float>() + std::min(given, room), host.host<float>());
  // Reorders the values from the caller's order to the one the input tensor uses.
  input->copyFromHostTensor(&host);
}

int MNNPipeline::Run() {
  if (!interpreter || !session) return 25;
  return interpreter->runSession(session) == engine::NO_ERROR ? 0 : 25;
}

int MNNPipeline::RunOnImage(const cv::Mat& image, const std::string& name) {
  // A region cut from a larger image has gaps between its rows, which SetInputImage refuses, so it
  // is first cloned into one block.
  const int rc = SetInputImage(image.isContinuous() ? image : image.clone(), name);
  return rc != 0 ? rc : Run();
}

// Both callbacks capture the flags, folder and order by reference and read them at each operation.
// They always return true, so dumping never cuts the walk over the operations short. The folder
// must already exist: opening a file does not create it, and DumpTensor returns silently when it
// cannot open its path.
int MNNPipeline::RunWithDump(bool& sync, std::string& folder, bool& dumpInputs, bool& dumpOutputs,
                             int& dimensionType) {
  if (!interpreter || !session) return 25;
  engine::TensorCallBack before = [&](const std::vector<engine::Tensor*>& tensors, const std::string& op) {
    if (!dumpInputs) return true;
    const std::string safe = SafeName(op);
    for (std::size_t i = 0; i < tensors.size(); ++i) {
      // Inputs are dumped in the order the caller asks for, whereas outputs below keep their own.
      engine::Tensor host(tensors[i], static_cast<engine::DimensionType>(dimensionType));
      tensors[i]->copyToHostTensor(&host);
      int w, h, c, b;
      Extents(host, w, h, c, b);
      std::printf("Dump %s Input, %d, %d X %d X %d X %d\n", op.c_str(), static_cast<int>(i), w, h, c, b);
      // The index keeps several tensors of one operation apart: the second input of "conv1/relu"
      // goes to input_conv1_relu_1.
      DumpTensor(&host, folder + "/input_" + safe + "_" + std::to_string(i));
    }
    return true;
  };
  engine::TensorCallBack after = [&](const std::vector<engine::Tensor*>& tensors, const std::string& op) {
    if (!dumpOutputs) return true;
    const std::string safe = SafeName(op);
    for (std::size_t i = 0; i < tensors.size(); ++i) {
      engine::Tensor host(tensors[i], tensors[i]->getDimensionType());
      tensors[i]->copyToHostTensor(&host);
      int w, h, c, b;
      Extents(host, w, h, c, b);
      std::printf("W, H, C, B: %d X %d X %d X %d, %s : %d\n", w, h, c, b, op.c_str(), static_cast<int>(i));
      DumpTensor(&host, folder + "/output_" + safe + "_" + std::to_string(i));
    }
    return true;
  };
  return interpreter->runSessionWithCallBack(session, before, after, sync) == engine::NO_ERROR ? 0 : 25;
}

engine::Tensor* MNNPipeline::GetOutput(const std::string& name) {
  if (!interpreter || !session) return nullptr;
  // The name "default" is reserved for the session's first output, which a null name selects.
  return interpreter->getSessionOutput(session, name == "default" ? nullptr : name.c_str());
}

// Every count, shape length and name is checked before the first tensor changes, so a return of
// 131 means nothing was resized.
int MNNPipeline::ResizeInputs(const std::vector<std::vector<int>>& shapes, const std::vector<std::string>& names) {
  if (shapes.size() != names.size()) return 131;
  for (const std::vector<int>& s : shapes)
    if (s.size() != 4) return 131;
  std::vector<engine::Tensor*> targets;
  for (const std::string& name : names) {
    engine::Tensor* t = InputByName(name);
    if (!t) return 131;  // not an input of the description: nothing is resized
    targets.push_back(t);
  }
  if (!interpreter || !session) return 131;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::vector<int>& s = shapes[i];
    // Each shape is given as batch, channel, height, width; resizeTensor puts it into the tensor's
    // own order.
    interpreter->resizeTensor(targets[i], s[0], s[1], s[2], s[3]);
  }
  // Called once after all tensors have changed, because the OpenCV back end may read the whole
  // network anew for new extents.
  interpreter->resizeSession(session);
  return 0;
}

// The map is a copy, but the tensors in it still belong to the session.
std::map<std::string, engine::Tensor*> MNNPipeline::GetInputs() const {
  if (!interpreter || !session) return {};
  return interpreter->getSessionInputAll(session);
}

std::map<std::string, engine::Tensor*> MNNPipeline::GetOutputs() const {
  if (!interpreter || !session) return {};
  return interpreter->getSessionOutputAll(session);
}

int ReadBinary(const std::string& path, float* buffer, int count) {
  std::ifstream in(path, std::ios::binary);
  // Values are raw four-byte floats in the machine's own byte order. With a count of zero or less,
  // the call just tells whether the file opens.
  if (in && count > 0) in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count) * 4);
  // A file shorter than count values is a failed read, not a partly
  // filled buffer reported as success.
  if (!in || (count > 0 && in.gcount() != static_cast<std::streamsize>(count) * 4)) {
    std::cout << "Read binary data " << path << " failed!" << std::endl;
    return 52;
  }
  return 0;
}

int WriteBinary(const std::string& path, const float* buffer, int count) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    std::cout << "Write binary data " << path << " falied!" << std::endl;
    return 52;
  }
  // A count of zero or less leaves an empty file and succeeds.
  if (count > 0) out.write(reinterpret_cast<const char*>(buffer), static_cast<std::streamsize>(count) * 4);
  return 0;
}

void CopyMatToTensor(const cv::Mat& image, engine::Tensor* tensor) {
  if (!tensor || image.empty()) return;
  const std::size_t n = static_cast<std::size_t>(image.channels()) * image.rows * image.cols;
  const std::size_t room = static_cast<std::size_t>(tensor->size()) / 4;
  // The smaller of the two counts bounds the copy, so a larger image never writes past the tensor.
  std::memcpy(tensor->host<std::uint8_t>(), image.data, std::min(n, room) * 4);
}

void ImageToFloat(const cv::Mat& image, float* buffer) {
  std::size_t k = 0;
  // Counts every channel byte: an 8-bit image of 640 columns and 3 channels has 1920 bytes a row.
  // Going row by row skips any gap between rows, and the buffer needs one float for each of these
  // bytes over all rows.
  const std::size_t rowBytes = static_cast<std::size_t>(image.cols) * image.elemSize();
  for (int r = 0; r < image.rows; ++r) {
    const unsigned char* p = image.ptr<unsigned char>(r);
    for (std::size_t i = 0; i < rowBytes; ++i) buffer[k++] = p[i] / 255.f;
  }
}

void FloatToImage(const float* buffer, unsigned char* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    // Clamping comes first because converting a float outside the byte's range is undefined. The
    // conversion then cuts off the fraction: 0.5 gives 127.5 and is stored as 127, while 1.2 is
    // stored as 255.
    const float v = std::min(std::max(buffer[i], 0.f), 1.f);
    bytes[i] = static_cast<unsigned char>(v * 255.f);
  }
}

void DumpTensor(const engine::Tensor* tensor, const std::string& path) {
  std::ofstream out(path, std::ios::trunc);
  if (!out || !tensor) return;
  // The last extent sets the line length; a tensor with fewer than two axes gets one value per
  // line.
  const int n = tensor->dimensions() >= 2 ? tensor->length(tensor->dimensions() - 1) : 1;
  if (n <= 0) return;
  // Float {1, 3, 2, 2} in NCHW is 48 bytes, so 48 / 4 / 2 = 6 lines of two values. In NC4HW4 the
  // padding is counted too, which makes 8 lines.
  const int rows = tensor->size() / tensor->bytesPerElement() / n;
  auto write = [&](auto* data) {
    for (int r = 0; r < rows; ++r) {
      // The unary plus widens 8-bit elements to int, so they print as numbers rather than
      // characters.
      for (int i = 0; i < n; ++i) out << +data[static_cast<std::size_t>(r) * n + i] << "\t";
      out << "\n";
    }
  };
  switch (tensor->kind()) {
    case engine::ElementKind::Float32: write(tensor->host<float>()); break;
    case engine::ElementKind::Int32: write(tensor->host<std::int32_t>()); break;
    case engine::ElementKind::Int8: write(tensor->host<std::int8_t>()); break;
    case engine::ElementKind::UInt8: write(tensor->host<std::uint8_t>()); break;
  }
}

}  // namespace bva::util
