// A project export run to its end in a test: the project exporter with its
// render, on the record's source, waited for on the calling thread.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "models/persistent_export_param.h"
#include "project/rendering/project_export_render.h"
#include "project/rendering/project_exporter.h"
#include "project/rendering/project_source.h"

namespace atelier::testing {

// True when the export of `param` (its exporter info naming the file)
// finished, and reported nothing else.
inline bool RunProjectExport(const std::shared_ptr<ProjectSource>& source,
                             const std::shared_ptr<PersistentExportParam>& param, const std::string& road = "auto") {
  ProjectExporter exporter(source, param, nullptr);
  auto render = std::make_shared<ProjectExportRender>(source, param, nullptr);
  render->setRoad(road);
  exporter.SetRender(render);
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<int> states;
  QObject::connect(
      &exporter, &ProjectExporter::exportFinished, &exporter,
      [&](cor::Exporter::State s, int, QString) {
        std::lock_guard<std::mutex> lock(mutex);
        states.push_back(s);
        cv.notify_all();
      },
      Qt::DirectConnection);
  exporter.Start();
  {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] { return !states.empty(); });
  }
  exporter.Release();
  return states.size() == 1 && states[0] == cor::Exporter::kStateFinished;
}

}  // namespace atelier::testing
