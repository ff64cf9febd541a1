/*
 * Runs an export job on several threads: a dispatcher loop that delivers events, a list of named
 * task queues, and a writer queue whose tasks report errors. Queued tasks hold a shared pointer to
 * the job, so its last reference can drop on one of its own workers; the destructor and Release
 * therefore ask which thread they are on before they join. The first writer error stays in a slot
 * that event code can poll.
 */
#include "exporter/ExportJob.h"

#include <algorithm>
#include <thread>

#include "llog/llog.h"

namespace cor {

ExportJob::ExportJob(ExportJobKind kind, const std::string& dispatcherName)
    : kind_(kind), dispatcherName_(dispatcherName), dispatcher_(std::make_shared<EventDispatcher>()) {
  dispatcher_->SetName(dispatcherName);
  dispatcher_->Run();
}

namespace {

// The job whose queue worker this thread is; a worker serves one queue only,
// so the mark stays for the thread's life.
thread_local const void* tQueueOwner = nullptr;

}  // namespace

ExportJob::~ExportJob() {
  std::vector<std::unique_ptr<knife::DispatchQueue>> queues = std::move(queues_);
  if (writerQueue_) queues.push_back(std::move(writerQueue_));
  if (OnOwnThread()) {
    // Stops the loop and the queues from here, joins them from elsewhere.
    if (dispatcher_) dispatcher_->Stop();
    for (auto& q : queues) {
      // The queue whose task is dropping the job cannot stop itself here.
      if (tQueueOwner != this) q->Stop();
    }
    std::thread(StopThreads, std::move(dispatcher_), std::move(queues)).detach();
    return;
  }
  StopThreads(std::move(dispatcher_), std::move(queues));
}

void ExportJob::StopThreads(std::shared_ptr<EventDispatcher> dispatcher,
                            std::vector<std::unique_ptr<knife::DispatchQueue>> queues) {
  if (dispatcher) {
    dispatcher->Stop();
    dispatcher->Release();
  }
  queues.clear();
}

void ExportJob::Release() {
  // On the job's own thread only the destructor may end the threads.
  if (!dispatcher_ || OnOwnThread()) return;
  dispatcher_->Stop();
  dispatcher_->Release();
  writerQueue_.reset();
  queues_.clear();
}

bool ExportJob::OnOwnThread() const {
  return tQueueOwner == this || (dispatcher_ && dispatcher_->IsLoopThread());
}

knife::DispatchQueue* ExportJob::MakeQueue(int32_t capacity, const std::string& name) {
  queues_.push_back(std::make_unique<knife::DispatchQueue>(capacity, name));
  return queues_.back().get();
}

// The raw pointer that MakeQueue returned dangles after this call. A pointer that is not in the
// list is ignored.
void ExportJob::DropQueue(knife::DispatchQueue* queue) {
  auto it = std::find_if(queues_.begin(), queues_.end(), [queue](const auto& q) { return q.get() == queue; });
  if (it == queues_.end()) return;
  std::unique_ptr<knife::DispatchQueue> dropped = std::move(*it);
  queues_.erase(it);
  dropped.reset();
}

bool ExportJob::DispatchOn(knife::DispatchQueue* queue, std::function<void()> task) {
  auto self = shared_from_this();
  return queue->Dispatch([self, task = std::move(task)] {
    // Set before the task runs, because self may turn out to be the last reference and destroy the
    // job on this thread.
    tQueueOwner = self.get();
    task();
  });
}

void ExportJob::Post(int32_t code) {
  std::shared_ptr<EventHandler> self = shared_from_this();
  Event::Create(code, self, dispatcher_)->Post();
}

void ExportJob::MakeWriterQueue(int32_t capacity) {
  writerQueue_ = std::make_unique<knife::DispatchQueue>(capacity, "DispatchQueue");
}

void ExportJob::DispatchWrite(std::function<std::shared_ptr<Error>()> task) {
  auto self = shared_from_this();
  writerQueue_->Dispatch([self, task = std::move(task)] {
    tQueueOwner = self.get();
    // Tested when the task runs, not when it is queued, so writes already waiting behind a failed
    // one are skipped too.
    if (self->WriterError()) {
      LLOG(VERBOSE) << "writer error";
      return;
    }
    if (auto err = task()) self->writerError_.Set(std::move(err));
  });
}

void ExportJob::WaitWriterIdle() {
  if (writerQueue_) writerQueue_->WaitUntilIdle();
}

std::shared_ptr<Error> ExportJob::WriterError() {
  return writerError_.Get();
}

// Returns true when this call stored the error. A null error, or one that comes after the first,
// gives false and changes nothing.
bool ExportErrorSlot::Set(std::shared_ptr<Error> error) {
  if (!error) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (error_) return false;
  error_ = std::move(error);
  return true;
}

std::shared_ptr<Error> ExportErrorSlot::Get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

void ExportJob::ReportWrittenProgress(int64_t totalMs) {
  // A total of zero or less counts as finished. 1500 ms written of 6000 gives 0.25.
  const double p = totalMs > 0 ? static_cast<double>(writtenMs_.load()) / static_cast<double>(totalMs) : 1.0;
  SetProgress(std::min(p, 1.0));
}

}  // namespace cor
