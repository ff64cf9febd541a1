// The engine's OpenCV back end: ONNX models run by OpenCV's dnn module, on
// the CPU or on OpenCL. The thread count of a schedule is not applied: OpenCV
// has one process-wide thread setting, which belongs to the program.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include <opencv2/core.hpp>
#include <opencv2/core/ocl.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/dnn.hpp>

#include "engine_internal.h"
#include "onnx_graph_info.h"

namespace bva::engine {

namespace {

// A regular file's bytes; false for anything else (a folder among them,
// which opens as a stream and then fails its first read).
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
  } catch (const std::exception& e) {
    CV_LOG_ERROR(NULL, "engine: " << path << " cannot be read: " << e.what());
    return false;
  }
}

// The name of a back end asked for that this engine does not have.
const char* MissingBackendName(int type) {
  switch (type) {
    case FORWARD_OPENGL: return "OpenGL";
    case FORWARD_VULKAN: return "Vulkan";
    case FORWARD_METAL: return "Metal";
    default: return nullptr;
  }
}

// The same path with the extension of its file name replaced by ".onnx".
std::string OnnxSibling(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  const std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash))
                               ? path.substr(0, dot)
                               : path;
  return stem + ".onnx";
}

void CopyMatInto(const cv::Mat& m, Tensor& t) {
  std::vector<int> shape(m.size.p, m.size.p + m.dims);
  if (m.dims == 2 && m.channels() > 1) shape.push_back(m.channels());
  if (t.shape() != shape) t.reshape(shape);
  cv::Mat f;
  if (m.depth() != CV_32F)
    m.convertTo(f, CV_32F);
  else
    f = m.isContinuous() ? m : m.clone();
  const std::size_t n = std::min<std::size_t>(f.total() * f.channels(), static_cast<std::size_t>(t.elementSize()));
  std::copy(f.ptr<float>(), f.ptr<float>() + n, t.host<float>());
}

cv::Mat Wrap(Tensor& t) {
  std::vector<int> shape = t.logicalShape();
  if (shape.empty()) shape.push_back(1);
  if (shape.size() == 1) shape.insert(shape.begin(), 1);
  return cv::Mat(static_cast<int>(shape.size()), shape.data(), CV_32F, t.host<float>());
}

// The network of an ONNX file's bytes on the target; empty when OpenCV
// cannot read it.
cv::dnn::Net ReadNet(const std::vector<std::uint8_t>& bytes, int target) {
  cv::dnn::Net net;
  try {
    net = cv::dnn::readNetFromONNX(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  } catch (const cv::Exception& e) {
    CV_LOG_ERROR(NULL, "engine: the model cannot be read: " << e.what());
    return {};
  }
  if (net.empty()) return {};
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  net.setPreferableTarget(target);
  return net;
}

class OpenCvBackend : public SessionBackend {
 public:
  OpenCvBackend(cv::dnn::Net net, std::vector<std::string> outputs, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                int target, std::map<std::string, std::vector<int>> declared)
      : net_(std::move(net)),
        outNames_(std::move(outputs)),
        bytes_(std::move(bytes)),
        target_(target),
        declared_(std::move(declared)) {}

  bool probeInput(Session& session, const std::string& name) override {
    if (probed_.count(name)) return true;
    auto it = session.inputs.find(name);
    std::vector<int> shape = it != session.inputs.end() ? it->second->logicalShape() : std::vector<int>{1, 1, 1, 1};
    try {
      net_.setInput(cv::Mat(static_cast<int>(shape.size()), shape.data(), CV_32F, cv::Scalar(0)), name);
    } catch (const cv::Exception&) {
      return false;
    }
    if (it == session.inputs.end()) session.addInput(name, shape);
    probed_.insert(name);
    return true;
  }

  // OpenCV fixes the extents the graph's shape arithmetic gives from the
  // inputs the file declares: an input given other extents gets a network
  // read anew from the file's bytes with those extents declared. Where they
  // cannot be declared, the input keeps the file's extents.
  void resize(Session& session) override {
    std::map<std::string, std::vector<int>> wanted = declared_;
    for (auto& [name, t] : session.inputs)
      if (declared_.count(name)) wanted[name] = t->logicalShape();
    if (wanted == declared_) return;
    std::vector<std::uint8_t> bytes = *bytes_;
    bool declared = true;
    for (const auto& [name, shape] : wanted)
      if (shape != declared_.at(name) && !DeclareOnnxInputExtents(bytes, name, shape)) declared = false;
    cv::dnn::Net net = declared ? ReadNet(bytes, target_) : cv::dnn::Net();
    if (net.empty()) {
      CV_LOG_ERROR(NULL, "engine: the model's inputs cannot be given other extents; they keep the file's");
      for (auto& [name, t] : session.inputs)
        if (declared_.count(name)) t->reshape(declared_.at(name));
      return;
    }
    net_ = std::move(net);
    declared_ = std::move(wanted);
    probed_.clear();
  }

  ErrorCode run(Session& session, const TensorCallBack* before, const TensorCallBack* after) override {
    try {
      for (auto& [name, t] : session.inputs) net_.setInput(Wrap(*t), name);
      const bool callbacks = (before && *before) || (after && *after);
      if (!callbacks) {
        std::vector<cv::Mat> outs;
        net_.forward(outs, outNames_);
        for (std::size_t i = 0; i < outNames_.size() && i < outs.size(); ++i)
          CopyMatInto(outs[i], *session.outputs[outNames_[i]]);
        return NO_ERROR;
      }
      return runLayers(session, before, after);
    } catch (const cv::Exception& e) {
      CV_LOG_ERROR(NULL, "engine: the network run failed: " << e.what());
      return COMPUTE_FAILED;
    }
  }

 private:
  // Every layer's first output, then the callbacks in layer order with the
  // outputs of the layers each one reads.
  ErrorCode runLayers(Session& session, const TensorCallBack* before, const TensorCallBack* after) {
    const std::vector<std::string> layers = net_.getLayerNames();
    std::vector<cv::Mat> outs;
    net_.forward(outs, layers);
    std::map<std::string, std::unique_ptr<Tensor>> blobs;
    for (std::size_t i = 0; i < layers.size() && i < outs.size(); ++i) {
      auto t = std::make_unique<Tensor>(std::vector<int>{1}, NCHW);
      CopyMatInto(outs[i], *t);
      blobs[layers[i]] = std::move(t);
    }
    for (const std::string& layer : layers) {
      std::vector<Tensor*> ins;
      for (const cv::Ptr<cv::dnn::Layer>& l : net_.getLayerInputs(net_.getLayerId(layer))) {
        auto b = blobs.find(l->name);
        if (b != blobs.end()) {
          ins.push_back(b->second.get());
        } else {
          for (auto& [n, t] : session.inputs) ins.push_back(t);
        }
      }
      if (before && *before && !(*before)(ins, layer)) break;
      std::vector<Tensor*> own{blobs[layer].get()};
      if (after && *after && !(*after)(own, layer)) break;
    }
    for (const std::string& name : outNames_) {
      auto b = blobs.find(name);
      if (b != blobs.end()) {
        Tensor* out = session.outputs[name];
        out->reshape(b->second->shape());
        b->second->copyToHostTensor(out);
      }
    }
    return NO_ERROR;
  }

  cv::dnn::Net net_;
  std::vector<std::string> outNames_;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  int target_;
  std::map<std::string, std::vector<int>> declared_;  // the inputs' extents net_ was read with
  std::set<std::string> probed_;
};

class OnnxModel : public Model {
 public:
  OnnxModel(std::vector<std::uint8_t> bytes, OnnxGraphInfo info)
      : bytes_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))), info_(std::move(info)) {}

  std::unique_ptr<Session> createSession(const ScheduleConfig& config) override {
    int target = cv::dnn::DNN_TARGET_CPU;
    if (config.type == FORWARD_OPENCL) {
      if (cv::ocl::haveOpenCL()) {
        cv::ocl::setUseOpenCL(true);
        target = cv::dnn::DNN_TARGET_OPENCL;
      } else {
        CV_LOG_WARNING(NULL, "engine: no OpenCL device, the session runs on the CPU");
      }
    } else if (const char* missing = MissingBackendName(config.type)) {
      CV_LOG_WARNING(NULL, "engine: no " << missing << " back end, the session runs on the CPU");
    }
    cv::dnn::Net net = ReadNet(*bytes_, target);
    if (net.empty()) return nullptr;
    // Shapes come from the file: each is bounded before a tensor is made.
    for (const std::vector<OnnxValue>* values : {&info_.inputs, &info_.outputs})
      for (const OnnxValue& value : *values)
        if (!Tensor::fits(value.shape, NCHW)) {
          CV_LOG_ERROR(NULL, "engine: the model's tensor \"" << value.name << "\" is larger than "
                                                             << Tensor::kMaxBytes << " bytes");
          return nullptr;
        }
    auto session = std::make_unique<Session>();
    for (const OnnxValue& in : info_.inputs) session->addInput(in.name, in.shape);
    // Outputs by their graph names where OpenCV keeps a layer of that name,
    // else the layers no other layer reads.
    std::vector<std::string> outs;
    for (const OnnxValue& out : info_.outputs)
      if (net.getLayerId(out.name) >= 0) {
        session->addOutput(out.name, out.shape);
        outs.push_back(out.name);
      }
    if (outs.empty())
      for (const std::string& name : net.getUnconnectedOutLayersNames()) {
        session->addOutput(name, {1});
        outs.push_back(name);
      }
    std::map<std::string, std::vector<int>> declared;
    for (const OnnxValue& in : info_.inputs) declared[in.name] = session->inputs.at(in.name)->logicalShape();
    session->backend = std::make_unique<OpenCvBackend>(std::move(net), std::move(outs), bytes_, target, std::move(declared));
    return session;
  }

  void ports(std::vector<std::string>& inputs, std::vector<std::string>& outputs) const override {
    for (const OnnxValue& in : info_.inputs) inputs.push_back(in.name);
    for (const OnnxValue& out : info_.outputs) outputs.push_back(out.name);
  }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  OnnxGraphInfo info_;
};

}  // namespace

std::shared_ptr<Model> LoadOnnxModel(const std::string& path) {
  for (const std::string& candidate : {path, OnnxSibling(path)}) {
    std::vector<std::uint8_t> bytes;
    OnnxGraphInfo info;
    if (ReadFile(candidate, bytes) && ReadOnnxGraphInfo(bytes, info))
      return std::make_shared<OnnxModel>(std::move(bytes), std::move(info));
  }
  return nullptr;
}

}  // namespace bva::engine
