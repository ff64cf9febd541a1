// The thumbnail service tests' fixture: the service on its real worker
// thread, its deliveries as a GUI-thread receiver gets them and the render
// models the worker chose, task by task.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QTest>
#include <QVariant>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>
#include "llog_testing/wait_limit.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "RenderModel/CompositeRenderModel.h"
#include "RenderModel/SphereRenderModel.h"
#include "Util/BaseCameraController.h"
#include "app/atelier_application.h"
#include "meta_data/metadata_cache.h"
#include "models/source_group.h"
#include "models/source_group_manager.h"
#include "models/workspace_settings.h"
#include "thumbnail/async_thumbnail_service.h"

namespace atelier {
namespace {

// The service's emissions as a GUI-thread receiver gets them (queued, as the
// widgets connect), with the arguments of each.
class Deliveries {
 public:
  Deliveries() {
    QObject::connect(&AsyncThumbnailService::instance(), &AsyncThumbnailService::thumbnailReady, &context_,
                     [this](QString path, int clip, QObject* owner, int w, int h, qlonglong ms) {
                       list_.append(QVariantList{path, clip, QVariant::fromValue(owner), w, h, ms});
                     });
  }
  int count() const { return list_.size(); }
  // True when another delivery arrives within `ms` (a quiet machine's
  // figure: stretched here by the load, so callers pass it as it is).
  bool wait(int ms) {
    const int before = list_.size();
    return QTest::qWaitFor([&] { return list_.size() > before; }, llog_testing::WaitLimitMs(ms));
  }
  const QVariantList& operator[](int i) const { return list_[i]; }
  QList<QVariantList>::const_iterator begin() const { return list_.begin(); }
  QList<QVariantList>::const_iterator end() const { return list_.end(); }

 private:
  QObject context_;
  QList<QVariantList> list_;
};

// What the worker chose for each task, in order.
struct ModelRecord {
  QString path;
  int viewKind = -1;
  int renderWidth = 0, renderHeight = 0;
  int type = -1;
  int imageLayout = -1;
  bool composite = false;
  std::string offset;  // the task's offset text, as the model was built from it
  float fov = 0.0f, distance = 0.0f;
};

class ThumbnailServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qgetenv("QT_QPA_PLATFORM") == "xcb") << "the service draws with OpenGL: run under X";
    WorkspaceSettings::instance().setThumbnailServiceEnabled(true);
    service().setModelObserver([this](const ThumbnailTask& task, const std::shared_ptr<orxrender::RenderModel>& m) {
      ModelRecord r;
      r.path = task.filePath;
      r.viewKind = task.viewKind;
      r.renderWidth = task.renderWidth;
      r.renderHeight = task.renderHeight;
      r.offset = task.offset;
      if (m) {
        r.type = m->GetModelType().GetType();
        r.imageLayout = m->GetModelType().GetImageLayout().Value();
        r.composite = m->AsCompositeRenderModel() != nullptr;
        if (auto* sphere = dynamic_cast<orxrender::SphereRenderModel*>(m.get())) {
          r.fov = sphere->GetCameraController()->GetFov();
          r.distance = sphere->GetCameraController()->GetDistance();
        }
      }
      std::lock_guard<std::mutex> lock(mutex_);
      models_.push_back(r);
      cv_.notify_all();
    });
  }
  void TearDown() override { service().setModelObserver(nullptr); }

  static AsyncThumbnailService& service() { return AsyncThumbnailService::instance(); }

  // A footage unit of these files registered as the path's group.
  static void addGroup(const QString& path, const QStringList& files, int footageType) {
    auto group = std::make_shared<SourceGroup>();
    group->addPaths(files);
    group->setFootageType(footageType);
    group->setGroupPath(path);
    for (const QString& f : files) MetadataCache::instance().getMetadata(f, true)->SetSourceGroup(group);
    AtelierApplication::instance()->sourceGroupManager()->addSourceGroup(path, group);
  }
  static ThumbnailTask task(const std::string& path, int w, int h, int viewKind, int square, QObject* owner,
                            int64_t ms = 0, int kind = 0) {
    ThumbnailTask t;
    t.filePath = QString::fromStdString(path);
    t.timeStampMs = ms;
    t.kind = kind;
    t.width = w;
    t.height = h;
    t.viewKind = viewKind;
    t.square = square;
    t.owner = owner;
    return t;
  }
  // Waits until `count` models were chosen (the worker has taken that many
  // tasks to the render step).
  bool waitModels(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(llog_testing::WaitLimitMs(1000 * 120)), [&] { return models_.size() >= count; });
  }
  std::vector<ModelRecord> models() {
    std::lock_guard<std::mutex> lock(mutex_);
    return models_;
  }
  // Waits for `count` deliveries.
  static bool waitSignals(Deliveries& spy, int count) {
    return QTest::qWaitFor([&] { return spy.count() >= count; }, llog_testing::WaitLimitMs(120000));
  }
  static cv::Mat bgrOf(const AVFrame& rgba) {
    cv::Mat out;
    cv::cvtColor(cv::Mat(rgba.height, rgba.width, CV_8UC4, rgba.data[0], size_t(rgba.linesize[0])), out,
                 cv::COLOR_RGBA2BGR);
    return out;
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<ModelRecord> models_;
};

}  // namespace
}  // namespace atelier
