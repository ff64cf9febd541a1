// What both export jobs share: the actor on its own event dispatcher, the
// single writer queue with its first error, and the progress taken from the
// output time the write jobs have reached.
//
// Every task and event holds the job, so its last reference may drop on one
// of the job's own threads (a caller that lets go right after the final
// state). The destructor then hands the dispatcher and the queues to a
// thread of their own to stop and join them: no thread ever joins itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "eventloop/Event.h"
#include "eventloop/EventDispatcher.h"
#include "exporter/Exporter.h"
#include "jobweaver/DispatchQueue.h"

namespace cor {

// An error slot one worker writes and the dispatcher reads: the first error
// stays, later ones are dropped.
class ExportErrorSlot {
 public:
  // True when this error is the one the slot keeps.
  bool Set(std::shared_ptr<Error> error);
  std::shared_ptr<Error> Get() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<Error> error_;
};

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
  // A further queue of the job; its tasks go through DispatchOn so that the
  // job knows its worker thread. Stopped and freed with the job.
  knife::DispatchQueue* MakeQueue(int32_t capacity, const std::string& name);
  // Stops, joins and frees a queue made by MakeQueue (its queued tasks are
  // dropped); on the dispatcher thread only.
  void DropQueue(knife::DispatchQueue* queue);
  // Dispatch's result; the task marks its thread as one of the job's.
  bool DispatchOn(knife::DispatchQueue* queue, std::function<void()> task);
  // Whether the calling thread is the dispatcher's or a queue worker's.
  bool OnOwnThread() const;
  // Runs the task on the writer queue unless a write job has failed already
  // (then logs "writer error"); the task's error becomes the writer error.
  void DispatchWrite(std::function<std::shared_ptr<Error>()> task);
  void WaitWriterIdle();
  bool HasWriterQueue() const { return writerQueue_ != nullptr; }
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
  // Stops and joins the dispatcher and the queues (not on their threads).
  static void StopThreads(std::shared_ptr<EventDispatcher> dispatcher,
                          std::vector<std::unique_ptr<knife::DispatchQueue>> queues);

  std::unique_ptr<knife::DispatchQueue> writerQueue_;
  std::vector<std::unique_ptr<knife::DispatchQueue>> queues_;
  ExportErrorSlot writerError_;
  std::atomic<int64_t> writtenMs_{0};
};

}  // namespace cor
