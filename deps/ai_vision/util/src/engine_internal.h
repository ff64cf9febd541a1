// What the engine's back ends share: a loaded model makes sessions; a
// session holds its named tensors and the back end that runs them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bva/util/engine.h"

namespace bva::engine {

class Session;

class SessionBackend {
 public:
  virtual ~SessionBackend() = default;
  // Whether the model takes an input of this name (the tensor exists in the
  // session's inputs when it does).
  virtual bool probeInput(Session& session, const std::string& name) = 0;
  // Takes the inputs' current extents.
  virtual void resize(Session& session) = 0;
  virtual ErrorCode run(Session& session, const TensorCallBack* before, const TensorCallBack* after) = 0;
};

class Session {
 public:
  std::map<std::string, std::unique_ptr<Tensor>> inputTensors;
  std::map<std::string, std::unique_ptr<Tensor>> outputTensors;
  std::map<std::string, Tensor*> inputs;   // views of the above
  std::map<std::string, Tensor*> outputs;
  std::string defaultOutput;
  std::unique_ptr<SessionBackend> backend;

  Tensor* addInput(const std::string& name, std::vector<int> shape);
  Tensor* addOutput(const std::string& name, std::vector<int> shape, DimensionType type = NCHW);
};

class Model {
 public:
  virtual ~Model() = default;
  virtual std::unique_ptr<Session> createSession(const ScheduleConfig& config) = 0;
  // The names of the model's inputs and outputs, in the model's order.
  virtual void ports(std::vector<std::string>& inputs, std::vector<std::string>& outputs) const = 0;
};

// The back ends' model loaders.
std::shared_ptr<Model> LoadScriptedModel(const std::string& path);
std::shared_ptr<Model> LoadOnnxModel(const std::string& path);
bool ImageProcessFailureRequested();

}  // namespace bva::engine
