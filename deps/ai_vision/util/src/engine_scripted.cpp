// The scripted engine: models programmed in memory, installed under a path.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "bva/util/engine_scripted.h"
#include "engine_internal.h"

namespace bva::engine {

namespace {

// Keeps programmed models in a process-wide map and plays them back as if they were loaded
// networks. Installing, removing and loading a path go through one mutex. A loaded model and its
// sessions share the installed ScriptedModel object, so the installer can read back its run count
// and last inputs, and removing the path leaves existing sessions working. A run records the
// inputs, fills the outputs, calls the model's own compute step and then walks the listed
// operations for the callbacks.
std::mutex& RegistryLock() {
  static std::mutex m;
  return m;
}

std::map<std::string, std::shared_ptr<ScriptedModel>>& Registry() {
  // Built on the first call, so installing a model does not depend on the order in which static
  // objects are set up.
  static std::map<std::string, std::shared_ptr<ScriptedModel>> r;
  return r;
}

std::atomic<bool> g_failImageProcess{false};

class ScriptedBackend : public SessionBackend {
 public:
  explicit ScriptedBackend(std::shared_ptr<ScriptedModel> model) : model_(std::move(model)) {}

  bool probeInput(Session& session, const std::string& name) override { return session.inputs.count(name) > 0; }

  void resize(Session&) override {}

  ErrorCode run(Session& session, const TensorCallBack* before, const TensorCallBack* after) override {
    // Counting and recording come before the failure check, so a run that is told to fail still
    // shows up with the inputs it was given.
    ++model_->runs;
    for (auto& [name, t] : session.inputs) {
      Tensor host(t, NCHW);
      t->copyToHostTensor(&host);
      model_->lastInputs[name].assign(host.host<float>(), host.host<float>() + host.elementSize());
    }
    if (model_->failRun) return COMPUTE_FAILED;
    for (const ScriptedModel::Port& p : model_->outputs) {
      Tensor* out = session.outputs[p.name];
      if (out->shape() != p.shape) out->reshape(p.shape);
      // Missing values stay zero and surplus ones are dropped: a {1, 4} port with the values 1, 2
      // gives 1, 2, 0, 0.
      const std::size_t n = std::min(p.values.size(), static_cast<std::size_t>(out->elementSize()));
      std::fill(out->host<float>(), out->host<float>() + out->elementSize(), 0.f);
      std::memcpy(out->host<float>(), p.values.data(), n * sizeof(float));
    }
    // Runs after the fixed values are in place, so it can read or overwrite them.
    if (model_->compute) model_->compute(session.inputs, session.outputs);
    auto tensorsOf = [&session](const std::vector<std::string>& names) {
      std::vector<Tensor*> ts;
      for (const std::string& n : names) {
        // Inputs are searched first, so a name found on both sides gives the input; a name found
        // on neither is left out.
        auto i = session.inputs.find(n);
        if (i != session.inputs.end()) {
          ts.push_back(i->second);
          continue;
        }
        auto o = session.outputs.find(n);
        if (o != session.outputs.end()) ts.push_back(o->second);
      }
      return ts;
    };
    for (const ScriptedModel::Operation& op : model_->operations) {
      // A callback that returns false ends the walk, but the outputs are already filled and the
      // run still reports success.
      if (before && *before && !(*before)(tensorsOf(op.inputs), op.name)) break;
      if (after && *after && !(*after)(tensorsOf(op.outputs), op.name)) break;
    }
    return NO_ERROR;
  }

 private:
  std::shared_ptr<ScriptedModel> model_;
};

class ScriptedModelLoaded : public Model {
 public:
  explicit ScriptedModelLoaded(std::shared_ptr<ScriptedModel> model) : model_(std::move(model)) {}

  std::unique_ptr<Session> createSession(const ScheduleConfig&) override {
    if (model_->failSession) return nullptr;
    auto session = std::make_unique<Session>();
    for (const ScriptedModel::Port& p : model_->inputs) session->addInput(p.name, p.shape);
    for (const ScriptedModel::Port& p : model_->outputs) session->addOutput(p.name, p.shape, p.type);
    session->backend = std::make_unique<ScriptedBackend>(model_);
    return session;
  }

  void ports(std::vector<std::string>& inputs, std::vector<std::string>& outputs) const override {
    for (const ScriptedModel::Port& p : model_->inputs) inputs.push_back(p.name);
    for (const ScriptedModel::Port& p : model_->outputs) outputs.push_back(p.name);
  }

 private:
  std::shared_ptr<ScriptedModel> model_;
};

}  // namespace

void InstallScriptedModel(const std::string& path, std::shared_ptr<ScriptedModel> model) {
  std::lock_guard<std::mutex> lock(RegistryLock());
  Registry()[path] = std::move(model);
}

void RemoveScriptedModel(const std::string& path) {
  std::lock_guard<std::mutex> lock(RegistryLock());
  Registry().erase(path);
}

void SetImageProcessFailure(bool fail) { g_failImageProcess = fail; }

bool ImageProcessFailureRequested() { return g_failImageProcess; }

std::shared_ptr<Model> LoadScriptedModel(const std::string& path) {
  std::lock_guard<std::mutex> lock(RegistryLock());
  auto it = Registry().find(path);
  // Null sends the interpreter on to the ONNX loader.
  if (it == Registry().end()) return nullptr;
  return std::make_shared<ScriptedModelLoaded>(it->second);
}

}  // namespace bva::engine
