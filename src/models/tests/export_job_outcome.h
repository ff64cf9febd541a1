// What an export job reported, for the tests of the export thread: its end
// reports and progress values (recorded on the job's thread), and a run of
// the job to its end under the test's event loop.
#pragma once

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cmath>
#include <memory>
#include <string>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <tuple>
#include <vector>

#include "atelier_testing/pictures.h"
#include "atelier_testing/test_support.h"
#include "models/persistent_export_param.h"
#include "models/runnable_exporter.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "project/rendering/project_source.h"
#include "llog_testing/wait_limit.h"

namespace atelier::testing {

// (state, code, text) of one exportFinished.
using Report = std::tuple<int, int, QString>;

struct Outcome {
  std::mutex mutex;
  std::vector<Report> reports;
  std::vector<double> progress;
  void watch(RunnableExporter& job) {
    QObject::connect(
        &job, &RunnableExporter::exportFinished, &job,
        [this](QString, cor::Exporter::State s, int code, QString desc) {
          std::lock_guard<std::mutex> lock(mutex);
          reports.emplace_back(int(s), code, desc);
        },
        Qt::DirectConnection);
    QObject::connect(
        &job, &RunnableExporter::progressChanged, &job,
        [this](QString, double p) {
          std::lock_guard<std::mutex> lock(mutex);
          progress.push_back(p);
        },
        Qt::DirectConnection);
  }
};

// Starts the job and runs the event loop until its thread ends (a hang guard
// of four minutes); true when its run ended.
inline bool runJob(RunnableExporter& job) {
  QEventLoop loop;
  QObject::connect(&job, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  QTimer::singleShot(llog_testing::WaitLimitMs(240000), &loop, &QEventLoop::quit);
  job.start();
  loop.exec();
  return job.wait(llog_testing::WaitLimitMs(1000)) && job.hasRunEnded();
}

// Runs an export job of the record to its end under the registry's groups;
// its end reports (and its progress in `o`).
inline std::vector<Report> exportRecord(const std::shared_ptr<SourceGroupManager>& registry,
                                        const std::shared_ptr<PersistentExportParam>& param, Outcome& o) {
  RunnableExporter job(std::make_shared<ProjectSource>(), param, registry);
  o.watch(job);
  EXPECT_TRUE(runJob(job));
  return o.reports;
}

// A group of the paths of one footage type, registered under `key` (the
// group path the footage list gives it), and an export record of the group.
inline std::shared_ptr<PersistentExportParam> groupRecord(const std::shared_ptr<SourceGroupManager>& registry,
                                                          const QStringList& paths, int footageType,
                                                          const QString& key, int kind, const QString& outputDir,
                                                          const QString& destFile, int width, int height) {
  auto group = std::make_shared<SourceGroup>();
  group->addPaths(paths);
  group->setFootageType(footageType);
  group->setGroupPath(key);
  registry->addSourceGroup(key, group);
  auto p = std::make_shared<PersistentExportParam>();
  p->filePath = key;
  p->exportKind = kind;
  p->outputDir = outputDir;
  p->destFile = destFile;
  p->setResolution(width, height);
  return p;
}

// The picture a viewer shows of a stored one by its TIFF Orientation.
inline cv::Mat turnedByTiffOrientation(const cv::Mat& stored, int orientation) {
  cv::Mat out;
  switch (orientation) {
    case 2: cv::flip(stored, out, 1); break;
    case 3: cv::rotate(stored, out, cv::ROTATE_180); break;
    case 4: cv::flip(stored, out, 0); break;
    case 5: cv::transpose(stored, out); break;
    case 6: cv::rotate(stored, out, cv::ROTATE_90_CLOCKWISE); break;
    case 7: cv::transpose(stored, out); cv::rotate(out, out, cv::ROTATE_180); break;
    case 8: cv::rotate(stored, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    default: out = stored.clone();
  }
  return out;
}

// Of the unturned exports of a landscape and a portrait record, the one
// whose sides the frame stored for a record of `size` has when a TIFF
// Orientation turns it (5-8 swap the sides): the picture that turned by that
// Orientation must be the export of `size`.
inline const cv::Mat& storedTwin(const cv::Size& size, int tiffOrientation, const cv::Mat& landscape,
                                 const cv::Mat& portrait) {
  const bool swaps = tiffOrientation >= 5 && tiffOrientation <= 8;
  return swaps == (size.width > size.height) ? portrait : landscape;
}

// The Exif Orientation exiftool reads from an exported picture where it is
// another than 1 (none is 1); empty when it says upright.
inline std::string orientationOtherThanUpright(const std::string& path) {
  const MetadataTags tags = exifToolTags(path);
  const auto tag = tags.find("IFD0:Orientation");
  return tag == tags.end() || tag->second == "Horizontal (normal)" ? std::string() : tag->second;
}

// The picture turned clockwise on the screen by a multiple of 90 degrees.
inline cv::Mat turnedClockwise(const cv::Mat& picture, int degrees) {
  cv::Mat out;
  switch (((degrees / 90) % 4 + 4) % 4) {
    case 1: cv::rotate(picture, out, cv::ROTATE_90_CLOCKWISE); break;
    case 2: cv::rotate(picture, out, cv::ROTATE_180); break;
    case 3: cv::rotate(picture, out, cv::ROTATE_90_COUNTERCLOCKWISE); break;
    default: out = picture.clone();
  }
  return out;
}

// The scale of the similarity that carries `from` onto `to`
// (similarityBetween); 0 when it cannot be fitted.
inline double similarityScale(const cv::Mat& from, const cv::Mat& to) {
  const cv::Mat fit = similarityBetween(from, to);
  return fit.empty() ? 0.0 : std::hypot(fit.at<double>(0, 0), fit.at<double>(1, 0));
}

}  // namespace atelier::testing
