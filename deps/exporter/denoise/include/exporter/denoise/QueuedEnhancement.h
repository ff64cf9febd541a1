// What the four enhancement components share: the first-in, first-out queue
// of the units they have accepted, the send and read indexes, and the pairing
// of every algorithm result with the oldest waiting unit. The algorithms may
// hold frames back, so a result never carries its own unit: the queue keeps
// each unit (and the presentation time of its frame) until its result comes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "exporter/ExporterErrors.h"
#include "exporter/component/ImageEnhancement.h"

namespace cor {

class QueuedEnhancement : public ImageEnhancement {
 public:
  uint32_t SendIndex() const { return sendIndex_; }
  uint32_t ReadIndex() const { return readIndex_; }

 protected:
  // name: the component's name in its log lines ("Denoise", "superNight", ...);
  // queueSite and mappingSite: its frame-queue and frame-mapping errors.
  // With lockQueue the queue's check and removal are guarded by a mutex (a
  // result may come on another thread than the unit).
  QueuedEnhancement(std::string name, ExporterErrorSite queueSite, ExporterErrorSite mappingSite, bool lockQueue);

  // The matrix of the unit's first video sample; empty sample list, no
  // mapper or no matrix: the mapping error, and the unit is not taken.
  std::shared_ptr<Error> MapUnit(const std::shared_ptr<MediaUnit>& unit, std::shared_ptr<cv::Mat>& mat);
  // Removes the unit's samples and appends it to the queue (send index + 1).
  void Enqueue(const std::shared_ptr<MediaUnit>& unit);
  // Pairs one result with the oldest waiting unit and hands the unit on
  // through the output callback. A result that cannot be mapped back still
  // takes its unit (so later results stay in step) and gives the mapping
  // error.
  std::shared_ptr<Error> ReceiveMat(const cv::Mat& result);
  // One algorithm call on a matrix (empty: the end of the stream), giving
  // zero or more results.
  using Step = std::function<std::shared_ptr<Error>(const cv::Mat& in, std::vector<cv::Mat>& results)>;
  // The whole of a unit on the calling thread: map, check the matrix with
  // `before` (when given; an error leaves the unit out), queue, step, hand on
  // every result; the first error.
  using Check = std::function<std::shared_ptr<Error>(const cv::Mat& mat)>;
  std::shared_ptr<Error> SendThrough(const std::shared_ptr<MediaUnit>& unit, const Step& step,
                                     const Check& before = nullptr);
  // Steps on empty matrices until ended is set, handing on every result;
  // then the end line of what.
  std::shared_ptr<Error> DrainThrough(const bool& ended, const Step& step, const char* what);
  // The answer of an algorithm that appends its results to a list: 0 keeps
  // them; -20 none; -21 none, sets ended and logs eofLine (INFO); any other
  // logs errorLine (INFO) and is the error.
  static std::shared_ptr<Error> ReadListStatus(const rir::Status& status, std::vector<cv::Mat>& out, bool& ended,
                                               const char* eofLine, const char* errorLine);
  // "<what> end and send index:<n>   read index:<m>".
  void LogEnd(const char* what) const;

 private:
  struct Pending {
    std::shared_ptr<MediaUnit> unit;
    int64_t pts;
  };

  std::string name_;
  ExporterErrorSite queueSite_;
  ExporterErrorSite mappingSite_;
  bool lockQueue_;
  std::mutex mutex_;
  std::deque<Pending> frameQueue_;
  uint32_t sendIndex_ = 0;
  uint32_t readIndex_ = 0;
};

}  // namespace cor
