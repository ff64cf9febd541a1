#include "Source/OffsetConverter.h"

#include <stdexcept>
#include <vector>

#include "Source/FisheyeResolve.h"
#include "knifebase/Process.h"
#include "llog/llog.h"

namespace orxrender {

namespace {

// A sensor mode: the window (crop x, crop y) cut from lens images scaled to
// `lensSize` high, and the size of each lens picture afterwards. A negative
// crop pads. `pictureWidth` 0 makes the picture width lens count × lensWidth.
struct SensorMode {
  int mode;
  int cropX;
  int cropY;
  int lensSize;
  int lensWidth;
  int height;
  int pictureWidth;
};

constexpr SensorMode kSensorModes[] = {
    {0, 0, 1579, 3456, 1728, 3456, 0},    {8, 8, 8, 1520, 1504, 1504, 3008},
    {9, -8, -8, 1504, 1520, 1520, 0},     {10, 80, 80, 3040, 2880, 2880, 0},
    {11, -80, -80, 2880, 3040, 3040, 0},  {16, 8, 8, 1520, 1504, 1504, 0},
    {17, -8, -8, 1504, 1520, 1520, 0},    {18, 80, 80, 3040, 2880, 2880, 0},
    {19, -80, -80, 2880, 3040, 3040, 0},  {22, 160, 160, 3040, 2720, 2720, 0},
};

const SensorMode* FindMode(int mode) {
  for (const SensorMode& m : kSensorModes) {
    if (m.mode == mode) return &m;
  }
  return nullptr;
}

}  // namespace

std::string BasicOffsetConverter::Convert(const std::string& offset, int mode) {
  const SensorMode* m = FindMode(mode);
  if (!m) return offset;
  const std::shared_ptr<FisheyeModel> model = ZedeVazurozaRer::Func::ResolveFisheyeModel(offset);
  if (!model) return {};
  std::vector<FisheyeImageModel> images = model->models;
  const int n = static_cast<int>(images.size());
  // A picture without height cannot be scaled.
  if (images.front().height <= 0) return {};
  const float g = static_cast<float>(m->lensSize) / static_cast<float>(images.front().height);
  const int width = m->pictureWidth > 0 ? m->pictureWidth : n * m->lensWidth;
  // The second lens sits in the right half: its window starts one lens
  // picture further, less the width it loses.
  const float shiftsX[2] = {static_cast<float>(m->cropX),
                            static_cast<float>(m->cropX + m->lensSize - m->lensWidth)};
  for (int i = 0; i < n && i < 2; ++i) {
    FisheyeImageModel& image = images[static_cast<size_t>(i)];
    image.centerX = g * image.centerX - shiftsX[i];
    image.centerY = g * image.centerY - static_cast<float>(m->cropY);
    image.radius = g * image.radius;
    image.width = width;
    image.height = m->height;
  }
  const FisheyeModel converted(std::move(images), model->fisheyeParameter,
                               static_cast<int32_t>(static_cast<uint32_t>(model->variant) << 8) |
                                   model->lensType);
  return converted.ToOffsetString();
}

BasicOffsetConverter* BasicOffsetConverter::Default() {
  static BasicOffsetConverter instance;
  return &instance;
}

std::string CmdOffsetConverter::Convert(const std::string& offset, int mode) {
  const knife::ProcessResult run = knife::RunProcess({path_, offset, std::to_string(mode)});
  if (!run.started) throw std::runtime_error("popen() failed!");
  if (!run.Succeeded()) {
    if (run.signal != 0) {
      LLOG(ERROR) << "Offset converter " << path_ << " ended by signal " << run.signal;
    } else {
      LLOG(ERROR) << "Offset converter " << path_ << " failed with exit status " << run.exitCode;
    }
    return {};
  }
  std::string text = run.output;
  const size_t end = text.find_last_not_of(" \t\r\n");
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

}  // namespace orxrender
