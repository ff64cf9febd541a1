// The scripted engine: models programmed in memory and installed under a
// path, so that a session over them runs without a model file. A test states
// the inputs, the outputs a run produces (or computes them from the inputs),
// the operations the callbacks see, and which step fails.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bva/util/engine.h"

namespace bva::engine {

struct ScriptedModel {
  struct Port {
    std::string name;
    std::vector<int> shape;        // the tensor's own order
    DimensionType type = NCHW;
    std::vector<float> values;     // outputs: what every run writes (zeros when short)
  };
  struct Operation {
    std::string name;
    std::vector<std::string> inputs;   // names of ports
    std::vector<std::string> outputs;
  };
  std::vector<Port> inputs;
  std::vector<Port> outputs;         // the first is the default output
  std::vector<Operation> operations; // what the run callbacks see, in order
  // Computes the outputs from the inputs instead of `values` (optional).
  std::function<void(const std::map<std::string, Tensor*>& in, std::map<std::string, Tensor*>& out)> compute;

  bool failSession = false;  // createSession returns null
  bool failRun = false;      // runs report an engine error

  // Filled by the engine.
  int runs = 0;
  std::map<std::string, std::vector<float>> lastInputs;  // NCHW floats of each input at the last run
};

// Sessions of interpreters created from `path` afterwards run `model`.
void InstallScriptedModel(const std::string& path, std::shared_ptr<ScriptedModel> model);
void RemoveScriptedModel(const std::string& path);

// While set, ImageProcess::create returns null.
void SetImageProcessFailure(bool fail);

}  // namespace bva::engine
