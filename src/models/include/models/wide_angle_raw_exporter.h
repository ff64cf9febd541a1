// atelier::WideAngleRawExporter: the export of a wide-angle (single-lens)
// DNG. The raw is developed into an 8-bit picture (the AI raw road when the
// job asks for it and its data files are there, else the simple
// development), dewarped off screen with the lens's view and saved under a
// name not taken yet beside the destination. Lives for one call of run on
// the export thread; the job's reports go through the export thread.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <opencv2/core.hpp>

namespace atelier {

class RunnableExporter;
struct PersistentExportParam;

class WideAngleRawExporter {
 public:
  WideAngleRawExporter(std::shared_ptr<PersistentExportParam> param, RunnableExporter* exporter);

  // The whole job: progress 0.25, 0.5, 0.75 and one end report.
  void run();
  // The developed picture (8-bit BGR); empty when the file does not develop.
  cv::Mat loadRawImage();
  // The dewarped picture of the record's size, turned by the camera's
  // posture and the file's orientation (RunnableExporter::photoTurn;
  // written with Orientation 1); false
  // when nothing was rendered or the file could not be written.
  bool renderAndSave(const cv::Mat& image, const QString& path);
  // The DNG record's orientation code of the file (0 where it does not read).
  static int32_t recordOrientation(const QString& path);
  // The turn (rir::isp's turn codes) by which the one-lens dewarp of the
  // photo roads shows the frame a file stores, from its lens record: the
  // record's first lens seen by the roads' view (along -z, up +y on the
  // screen), the picture's steps at the centre of the view rounded to the
  // nearest axes. 8 when the record gives no lens model or its steps make
  // no turn.
  static int32_t dewarpTurn(const std::string& lensRecord);
  // Where the AI raw road's files are looked for: the application folder
  // joined with these texts.
  static const char kModelPath[];
  static const char kLutPath[];

 private:
  std::shared_ptr<PersistentExportParam> param_;
  RunnableExporter* exporter_;
};

}  // namespace atelier
