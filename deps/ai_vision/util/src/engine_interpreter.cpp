// The engine's interpreter: a loaded model and the sessions made from it.
#include <algorithm>

#include <opencv2/core/utils/logger.hpp>

#include "engine_internal.h"

namespace bva::engine {

namespace {
// Turns a model path into an Interpreter and takes its sessions through creation, tensor lookup,
// resizing, running and release. The scripted loader is asked before the ONNX one, so a model
// installed under a path wins over a file there. The interpreter owns its sessions and hands out
// bare pointers, which end with releaseSession or with the interpreter itself. Extents change in
// two steps: resizeTensor alters a tensor, then resizeSession lets the back end take the change
// before the next run.
const std::map<std::string, Tensor*>& NoTensors() {
  // The getters below return references, so the empty map has to outlive the call.
  static const std::map<std::string, Tensor*> none;
  return none;
}
}  // namespace

Tensor* Session::addInput(const std::string& name, std::vector<int> shape) {
  auto t = std::make_unique<Tensor>(std::move(shape), NCHW);
  Tensor* raw = t.get();
  // Storing a name a second time frees the earlier tensor, and pointers to it that callers kept
  // are then dangling.
  inputTensors[name] = std::move(t);
  inputs[name] = raw;
  return raw;
}

Tensor* Session::addOutput(const std::string& name, std::vector<int> shape, DimensionType type) {
  auto t = std::make_unique<Tensor>(std::move(shape), type);
  Tensor* raw = t.get();
  outputTensors[name] = std::move(t);
  outputs[name] = raw;
  // The first output added becomes the one getSessionOutput gives for a null name.
  if (defaultOutput.empty()) defaultOutput = name;
  return raw;
}

Interpreter::Interpreter(std::shared_ptr<Model> model) : model_(std::move(model)) {}

Interpreter::~Interpreter() = default;

Interpreter* Interpreter::createFromFile(const char* file) {
  if (!file) return nullptr;
  std::shared_ptr<Model> model = LoadScriptedModel(file);
  if (!model) model = LoadOnnxModel(file);
  if (!model) return nullptr;
  return new Interpreter(std::move(model));
}

// Both lists are cleared first because ports appends, so a failed read leaves them empty.
bool Interpreter::readPorts(const char* file, std::vector<std::string>& inputs, std::vector<std::string>& outputs) {
  inputs.clear();
  outputs.clear();
  if (!file) return false;
  std::shared_ptr<Model> model = LoadScriptedModel(file);
  if (!model) model = LoadOnnxModel(file);
  if (!model) return false;
  model->ports(inputs, outputs);
  return true;
}

void Interpreter::destroy(Interpreter* interpreter) { delete interpreter; }

Session* Interpreter::createSession(const ScheduleConfig& config) {
  if (!model_) return nullptr;
  std::unique_ptr<Session> session = model_->createSession(config);
  if (!session) return nullptr;
  // The session sits on the heap behind its own pointer, so the address returned stays valid as
  // the list grows.
  sessions_.push_back(std::move(session));
  return sessions_.back().get();
}

bool Interpreter::releaseSession(Session* session) {
  // Matching compares addresses only, so a null or foreign pointer is never followed and gives
  // false.
  auto it = std::find_if(sessions_.begin(), sessions_.end(),
                         [session](const std::unique_ptr<Session>& s) { return s.get() == session; });
  if (it == sessions_.end()) return false;
  sessions_.erase(it);
  return true;
}

// Sessions keep what they need of the model; the loaded file is dropped.
void Interpreter::releaseModel() { model_.reset(); }

Tensor* Interpreter::getSessionInput(const Session* session, const char* name) {
  if (!session || !name) return nullptr;
  auto* s = const_cast<Session*>(session);
  // Probing comes before the lookup because the OpenCV back end may add the tensor to the session
  // while probing.
  if (!s->backend->probeInput(*s, name)) return nullptr;
  const auto it = s->inputs.find(name);
  return it == s->inputs.end() ? nullptr : it->second;
}

Tensor* Interpreter::getSessionOutput(const Session* session, const char* name) {
  if (!session) return nullptr;
  const std::string key = name ? std::string(name) : session->defaultOutput;
  auto it = session->outputs.find(key);
  return it == session->outputs.end() ? nullptr : it->second;
}

const std::map<std::string, Tensor*>& Interpreter::getSessionInputAll(const Session* session) const {
  return session ? session->inputs : NoTensors();
}

const std::map<std::string, Tensor*>& Interpreter::getSessionOutputAll(const Session* session) const {
  return session ? session->outputs : NoTensors();
}

void Interpreter::resizeTensor(Tensor* tensor, int batch, int channel, int height, int width) {
  if (!tensor) return;
  // Batch 1, channel 3, height 224, width 320 becomes {1, 224, 320, 3} for NHWC and {1, 3, 224,
  // 320} otherwise.
  std::vector<int> shape = tensor->getDimensionType() == NHWC ? std::vector<int>{batch, height, width, channel}
                                                              : std::vector<int>{batch, channel, height, width};
  if (!Tensor::fits(shape, tensor->getDimensionType(), tensor->kind())) {
    CV_LOG_ERROR(NULL, "engine: a tensor of " << batch << " x " << channel << " x " << height << " x " << width
                                              << " is larger than " << Tensor::kMaxBytes << " bytes; kept as it was");
    return;
  }
  tensor->reshape(std::move(shape));
}

void Interpreter::resizeSession(Session* session) {
  if (session) session->backend->resize(*session);
}

ErrorCode Interpreter::runSession(Session* session) const {
  if (!session) return INVALID_INPUT;
  // Without callbacks the OpenCV back end fetches just the outputs rather than every layer.
  return session->backend->run(*session, nullptr, nullptr);
}

ErrorCode Interpreter::runSessionWithCallBack(const Session* session, const TensorCallBack& before,
                                              const TensorCallBack& after, bool /*sync*/) const {
  if (!session) return INVALID_INPUT;
  auto* s = const_cast<Session*>(session);
  return s->backend->run(*s, &before, &after);
}

}  // namespace bva::engine
