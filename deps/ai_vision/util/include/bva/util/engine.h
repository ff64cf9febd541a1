// The inference engine under the vision library's network sessions: models
// loaded from files, sessions with named input and output tensors, host
// tensors in three memory orders and the image pre-processor. Two back ends
// stand behind it: OpenCV's dnn module for ONNX models, and a scripted engine
// whose models are programmed in memory (engine_scripted.h) for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bva::engine {

// Memory order of a tensor. NC4HW4 packs the channels by four:
// [N][ceil(C/4)][spatial][4], the missing channels of the last pack zero.
enum DimensionType : int { NHWC = 0, NCHW = 1, NC4HW4 = 2 };

enum class ElementKind { Float32, Int32, Int8, UInt8 };

// Engine result of a run.
enum ErrorCode : int { NO_ERROR = 0, INVALID_INPUT = 1, COMPUTE_FAILED = 2, NOT_SUPPORTED = 3 };

// Back-end codes of a schedule.
enum ForwardType : int {
  FORWARD_CPU = 0,
  FORWARD_METAL = 1,
  FORWARD_OPENCL = 3,
  FORWARD_AUTO = 4,
  FORWARD_OPENGL = 6,
  FORWARD_VULKAN = 7
};

enum PrecisionMode : int { PRECISION_NORMAL = 0, PRECISION_HIGH = 1, PRECISION_LOW = 2 };
enum MemoryMode : int { MEMORY_NORMAL = 0 };
enum PowerMode : int { POWER_NORMAL = 0 };

struct BackendConfig {
  int memory = MEMORY_NORMAL;
  int power = POWER_NORMAL;
  int precision = PRECISION_NORMAL;
};

struct ScheduleConfig {
  std::vector<std::string> saveTensors;
  std::string path;
  int type = FORWARD_CPU;
  int backupType = FORWARD_CPU;
  int numThread = 4;
  const BackendConfig* backendConfig = nullptr;
};

class Tensor {
 public:
  // A host tensor of the shape (in the tensor's own order: N,H,W,C for NHWC,
  // N,C,spatial... otherwise), zero-filled.
  Tensor(std::vector<int> shape, DimensionType type, ElementKind kind = ElementKind::Float32);
  // A tensor of the same logical extents and element kind as `like`, in the
  // memory order `type`; with `allocate` it owns zeroed memory.
  Tensor(const Tensor* like, DimensionType type, bool allocate = true);
  Tensor(const Tensor&) = delete;
  Tensor& operator=(const Tensor&) = delete;
  Tensor(Tensor&&) = default;
  Tensor& operator=(Tensor&&) = default;

  // The most bytes a tensor holds (1 GiB); larger shapes are refused before
  // anything is allocated.
  static constexpr long long kMaxBytes = 1LL << 30;
  // Whether a tensor of the shape (NC4HW4 padding included) stays within
  // kMaxBytes.
  static bool fits(const std::vector<int>& shape, DimensionType type, ElementKind kind = ElementKind::Float32);

  DimensionType getDimensionType() const { return type_; }
  ElementKind kind() const { return kind_; }
  const std::vector<int>& shape() const { return shape_; }
  int dimensions() const { return static_cast<int>(shape_.size()); }
  int length(int axis) const { return shape_[static_cast<std::size_t>(axis)]; }
  // Element steps of every axis of shape() in the data: row-major in the
  // tensor's own order (an NC4HW4 tensor reports the steps of NCHW).
  std::vector<int> strides() const;
  int elementSize() const;  // logical element count
  int size() const;         // bytes held (NC4HW4 padded)
  int bytesPerElement() const;
  // Logical extents in N, C, spatial... order, whatever the memory order.
  std::vector<int> logicalShape() const;

  template <typename T>
  T* host() {
    return reinterpret_cast<T*>(data_.data());
  }
  template <typename T>
  const T* host() const {
    return reinterpret_cast<const T*>(data_.data());
  }

  // Copies between tensors of the same logical extents and element kind,
  // converting the memory order; false (nothing copied) otherwise.
  bool copyFromHostTensor(const Tensor* source);
  bool copyToHostTensor(Tensor* destination) const;

  // New extents (the tensor's own order) and zeroed memory.
  void reshape(std::vector<int> shape);

 private:
  std::vector<int> shape_;
  DimensionType type_;
  ElementKind kind_;
  std::vector<std::uint8_t> data_;
};

// Called for every operation of a run with its tensors and its name; false
// stops the run.
using TensorCallBack = std::function<bool(const std::vector<Tensor*>&, const std::string&)>;

class Session;
class Model;

class Interpreter {
 public:
  // The model of the file, or null when the file cannot be read or holds no
  // model this engine runs.
  static Interpreter* createFromFile(const char* file);
  // The input and output names of the model of the file, read without making
  // a session; false (both lists empty) where createFromFile finds no model.
  static bool readPorts(const char* file, std::vector<std::string>& inputs, std::vector<std::string>& outputs);
  static void destroy(Interpreter* interpreter);
  ~Interpreter();

  // A session on the schedule's back end (the backup type where that back end
  // is not there), or null.
  Session* createSession(const ScheduleConfig& config);
  bool releaseSession(Session* session);
  void releaseModel();

  // Null when the model has no input of that name.
  Tensor* getSessionInput(const Session* session, const char* name);
  // Null name: the model's first output. Null when there is no such output.
  Tensor* getSessionOutput(const Session* session, const char* name);
  const std::map<std::string, Tensor*>& getSessionInputAll(const Session* session) const;
  const std::map<std::string, Tensor*>& getSessionOutputAll(const Session* session) const;
  void resizeTensor(Tensor* tensor, int batch, int channel, int height, int width);
  void resizeSession(Session* session);
  ErrorCode runSession(Session* session) const;
  ErrorCode runSessionWithCallBack(const Session* session, const TensorCallBack& before,
                                   const TensorCallBack& after, bool sync = false) const;

 private:
  explicit Interpreter(std::shared_ptr<Model> model);
  std::shared_ptr<Model> model_;
  std::vector<std::unique_ptr<Session>> sessions_;
};

// Pixel formats and filters of the pre-processor.
enum ImageFormat : int { RGBA = 0, RGB = 1, BGR = 2, GRAY = 3, BGRA = 4 };
enum Filter : int { NEAREST = 0, BILINEAR = 1, BICUBIC = 2 };
enum Wrap : int { CLAMP_TO_EDGE = 0, ZERO = 1, REPEAT = 2 };

// Converts packed 8-bit pixels into a float tensor of the same width and
// height: (value - mean[c]) * normal[c] per destination channel, in one pass.
// No geometric transform: source pixel (x, y) is tensor pixel (x, y).
class ImageProcess {
 public:
  struct Config {
    Filter filterType = NEAREST;
    ImageFormat sourceFormat = RGBA;
    ImageFormat destFormat = RGBA;
    float mean[4] = {0.f, 0.f, 0.f, 0.f};
    float normal[4] = {1.f, 1.f, 1.f, 1.f};
    Wrap wrap = CLAMP_TO_EDGE;
  };
  // Null when the formats cannot be converted into each other.
  static ImageProcess* create(const Config& config, const Tensor* destination = nullptr);
  static void destroy(ImageProcess* process);

  // stride 0: packed rows of the source format. The destination must be a
  // float NCHW or NHWC tensor of height x width (batch 1) with the
  // destination format's channel count; INVALID_INPUT otherwise.
  ErrorCode convert(const std::uint8_t* source, int width, int height, int stride, Tensor* destination) const;
  // The same arithmetic, one pixel at a time (the twin the vector path is
  // held to).
  ErrorCode convertScalar(const std::uint8_t* source, int width, int height, int stride,
                          Tensor* destination) const;

  const Config& config() const { return config_; }
  static int Channels(ImageFormat format);

 private:
  explicit ImageProcess(const Config& config);
  ErrorCode convertImpl(const std::uint8_t* source, int width, int height, int stride, Tensor* destination,
                        bool vector) const;
  Config config_;
  int sourceChannels_;
  int destChannels_;
  int map_[4];  // source channel of each destination channel, -1 for an opaque alpha
};

}  // namespace bva::engine
