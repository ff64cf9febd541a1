// What both export jobs share: the actor on its own event dispatcher, the
// single writer queue with its first error, and the progress taken from the
// output time the write jobs have reached.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "eventloop/Event.h"
#include "eventloop/EventDispatcher.h"
#include "exporter/Exporter.h"
#include "jobweaver/DispatchQueue.h"

namespace cor {

class ExportJob : public Exporter, public EventHandler, public std::enable_shared_from_this<ExportJob> {
 public:
  ~ExportJob() override;
  // Stops and frees the dispatcher; never on the job's own threads.
  void Release() override;

 protected:
  ExportJob(ExportJobKind kind, const std::string& dispatcherName);

  // Posts the event to the job's dispatcher (throws std::bad_weak_ptr when
  // the job is not owned by a shared pointer).
  void Post(int32_t code);
  // False (and logged) for a code the job does not have.
  bool Accept(int32_t code) const { return AcceptExportJobEvent(kind_, code); }

  void MakeWriterQueue(int32_t capacity);
  // Runs the task on the writer queue unless a write job has failed already
  // (then logs "writer error"); the task's error becomes the writer error.
  void DispatchWrite(std::function<std::shared_ptr<Error>()> task);
  void WaitWriterIdle();
  std::shared_ptr<Error> WriterError();

  // Written by the write jobs, read by the dispatcher thread.
  void SetWrittenMs(int64_t ms) { writtenMs_.store(ms); }
  // min(written time / total, 1) through SetProgress.
  void ReportWrittenProgress(int64_t totalMs);

  const std::string& DispatcherName() const { return dispatcherName_; }

 private:
  ExportJobKind kind_;
  std::string dispatcherName_;
  std::shared_ptr<EventDispatcher> dispatcher_;
  std::unique_ptr<knife::DispatchQueue> writerQueue_;
  std::mutex writerErrorMutex_;
  std::shared_ptr<Error> writerError_;
  std::atomic<int64_t> writtenMs_{0};
};

}  // namespace cor
