/*
 * Pairs the results of a streaming image algorithm with the media units they came from, even when
 * a result arrives some calls later. An accepted unit gives up its samples and waits in a
 * first-in, first-out queue with its frame's pts; the next result becomes its new frame and the
 * unit goes to the output callback. The pairing is by position alone, so it holds only while the
 * algorithm gives one result per input, in input order. SendThrough feeds units, and DrainThrough
 * then feeds empty matrices until the end is reported.
 */
#include "exporter/denoise/QueuedEnhancement.h"

#include "llog/llog.h"

namespace cor {

// With lockQueue false the mutex is never taken, so Enqueue and ReceiveMat must then run on the
// same thread.
QueuedEnhancement::QueuedEnhancement(std::string name, ExporterErrorSite queueSite, ExporterErrorSite mappingSite,
                                     bool lockQueue)
    : name_(std::move(name)), queueSite_(queueSite), mappingSite_(mappingSite), lockQueue_(lockQueue) {}

std::shared_ptr<Error> QueuedEnhancement::MapUnit(const std::shared_ptr<MediaUnit>& unit,
                                                  std::shared_ptr<cv::Mat>& mat) {
  // Cleared first, so a missing unit, mapper or sample ends in the same error branch as an empty
  // matrix.
  mat.reset();
  if (unit && frameMapper && !unit->samples.empty() && unit->samples.front()) {
    mat = frameMapper->MapMediaSample2CVMat(unit->samples.front()->GetFrame());
  }
  if (!mat || mat->empty()) {
    LLOG(ERROR) << name_ << " Error: frame mapping failed";
    mat.reset();
    return MakeExporterError(mappingSite_);
  }
  return nullptr;
}

void QueuedEnhancement::Enqueue(const std::shared_ptr<MediaUnit>& unit) {
  const auto frame = unit->samples.front()->GetFrame();
  // The pts must be saved before the samples are cleared, as ReceiveMat stamps it on the result's
  // frame.
  Pending pending{unit, frame ? frame->pts : AV_NOPTS_VALUE};
  unit->samples.clear();
  std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
  if (lockQueue_) lock.lock();
  frameQueue_.push_back(std::move(pending));
  ++sendIndex_;
}

std::shared_ptr<Error> QueuedEnhancement::ReceiveMat(const cv::Mat& result) {
  Pending pending;
  {
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    if (lockQueue_) lock.lock();
    if (frameQueue_.empty()) {
      LLOG(ERROR) << name_ << " Error: receive frame queue null";
      return MakeExporterError(queueSite_);
    }
  }
  ++readIndex_;
  // Mapping runs outside the lock so that it does not hold up Enqueue. The entry is popped even if
  // mapping fails, so a lost result takes its own unit with it and later results still meet
  // theirs.
  auto frame = frameMapper ? frameMapper->MapCVMat2MediaSample(result) : nullptr;
  {
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    if (lockQueue_) lock.lock();
    pending = std::move(frameQueue_.front());
    frameQueue_.pop_front();
  }
  if (!frame) {
    LLOG(ERROR) << name_ << " Error: frame mapping failed";
    return MakeExporterError(mappingSite_);
  }
  frame->pts = pending.pts;
  frame->best_effort_timestamp = pending.pts;
  pending.unit->samples.push_back(NewMediaSampleWithFrame(frame));
  if (outputCallback) return outputCallback(pending.unit);
  return nullptr;
}

std::shared_ptr<Error> QueuedEnhancement::SendThrough(const std::shared_ptr<MediaUnit>& unit, const Step& step,
                                                      const Check& before) {
  std::shared_ptr<cv::Mat> mat;
  if (auto err = MapUnit(unit, mat)) return err;
  if (before) {
    if (auto err = before(*mat)) return err;
  }
  // Queued before the step because the step may return this unit's own result. With one frame held
  // back, sending A gives nothing and sending B gives A's result, which takes A from the front. If
  // the step fails, the unit stays queued.
  Enqueue(unit);
  std::vector<cv::Mat> results;
  if (auto err = step(*mat, results)) return err;
  for (const auto& r : results) {
    if (auto err = ReceiveMat(r)) return err;
  }
  return nullptr;
}

std::shared_ptr<Error> QueuedEnhancement::DrainThrough(const bool& ended, const Step& step, const char* what) {
  // The step must set the very flag that ended refers to, since otherwise only an error leaves
  // this loop. If it is already set, just the log line is written.
  while (!ended) {
    std::vector<cv::Mat> results;
    if (auto err = step(cv::Mat(), results)) return err;
    for (const auto& r : results) {
      if (auto err = ReceiveMat(r)) return err;
    }
  }
  LogEnd(what);
  return nullptr;
}

// Code 0 keeps the results. Both -20 (none yet) and -21 (end) succeed with an emptied list, so a
// frame delivered together with the end is dropped here.
std::shared_ptr<Error> QueuedEnhancement::ReadListStatus(const rir::Status& status, std::vector<cv::Mat>& out,
                                                         bool& ended, const char* eofLine, const char* errorLine) {
  if (status.code == 0) return nullptr;
  out.clear();
  if (status.code == -20) return nullptr;
  if (status.code == -21) {
    ended = true;
    LLOG(INFO) << eofLine;
    return nullptr;
  }
  LLOG(INFO) << errorLine;
  return MakeStatusError(status);
}

void QueuedEnhancement::LogEnd(const char* what) const {
  LLOG(INFO) << what << " end and send index:" << sendIndex_ << "   read index:" << readIndex_;
}

}  // namespace cor
