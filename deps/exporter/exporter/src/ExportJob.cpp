#include "exporter/ExportJob.h"

#include <algorithm>

#include "llog/llog.h"

namespace cor {

ExportJob::ExportJob(ExportJobKind kind, const std::string& dispatcherName)
    : kind_(kind), dispatcherName_(dispatcherName), dispatcher_(std::make_shared<EventDispatcher>()) {
  dispatcher_->SetName(dispatcherName);
  dispatcher_->Run();
}

ExportJob::~ExportJob() {
  writerQueue_.reset();
  if (dispatcher_) {
    dispatcher_->Stop();
    dispatcher_->Release();
  }
}

void ExportJob::Release() {
  if (!dispatcher_) return;
  dispatcher_->Stop();
  dispatcher_->Release();
  writerQueue_.reset();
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
    if (self->WriterError()) {
      LLOG(VERBOSE) << "writer error";
      return;
    }
    auto err = task();
    if (err) {
      std::lock_guard<std::mutex> lock(self->writerErrorMutex_);
      if (!self->writerError_) self->writerError_ = err;
    }
  });
}

void ExportJob::WaitWriterIdle() {
  if (writerQueue_) writerQueue_->WaitUntilIdle();
}

std::shared_ptr<Error> ExportJob::WriterError() {
  std::lock_guard<std::mutex> lock(writerErrorMutex_);
  return writerError_;
}

void ExportJob::ReportWrittenProgress(int64_t totalMs) {
  const double p = totalMs > 0 ? static_cast<double>(writtenMs_.load()) / static_cast<double>(totalMs) : 1.0;
  SetProgress(std::min(p, 1.0));
}

}  // namespace cor
