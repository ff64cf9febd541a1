// Recalibrates the stitching of one file on a thread of its own: one frame
// (a DNG's raw picture with its stacked lenses side by side, or the video
// frame at the play position), the two fisheye circles found in it, and the
// automatic offset calibration seeded with them. The new offset text comes
// through optimizationFinished; without a frame it is the starting offset.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace cor {
class LensOffset;
}

namespace atelier {

class StitchingOptimizer : public QObject {
  Q_OBJECT

 public:
  StitchingOptimizer(std::string path, int64_t frameTimeMs, QObject* parent = nullptr);
  ~StitchingOptimizer() override;

  std::vector<cv::Mat> collectFrames() const;
  // The raw picture, lens halves side by side (an odd last row left out).
  static cv::Mat loadDngFrame(const std::string& path);
  static cv::Mat videoFrameAt(const std::string& path, int64_t timeMs);
  std::string calibrate(const std::vector<cv::Mat>& frames) const;

 public slots:
  void optimize();

 signals:
  void optimizationFinished(QString optimized_offset);
  void optimizationStarted();

 private:
  std::string path_;
  int64_t frameTimeMs_;
  std::unique_ptr<cor::LensOffset> lensOffset_;
};

}  // namespace atelier
