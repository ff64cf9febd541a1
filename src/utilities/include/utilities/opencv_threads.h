// OpenCV's parallel loops for the whole program, and a bound for the loops
// of one thread.
//
// OpenCV runs its loops on TBB's workers, which spin and yield for a while
// after every loop before they sleep. A network run is hundreds of short
// loops with a little serial work between them, so a thread that runs
// networks keeps every core of the machine busy waiting, about as much
// processor time again as the network's own work. `installOpenCvThreads`
// (at the program's start, before any OpenCV call) puts a back end in
// OpenCV's place that runs loops as OpenCV's own TBB road does, unless the
// calling thread holds an `OpenCvThreadBound`: then its loops run on at most
// that many threads (itself among them) of a small pool whose workers sleep
// as soon as a loop is done. Loops give the same results on either road: the
// stripes OpenCV cuts do not depend on which threads run them.
#pragma once

namespace atelier::util {

// Once, at the program's start, before another thread may call OpenCV.
void installOpenCvThreads();

// For its lifetime, OpenCV's loops on the constructing thread run on at most
// `threads` threads (1: in the calling thread alone), and cv::getNumThreads()
// gives that count there. Without `installOpenCvThreads` it does nothing.
class OpenCvThreadBound {
 public:
  explicit OpenCvThreadBound(int threads);
  ~OpenCvThreadBound();
  OpenCvThreadBound(const OpenCvThreadBound&) = delete;
  OpenCvThreadBound& operator=(const OpenCvThreadBound&) = delete;

 private:
  int previous_;
};

}  // namespace atelier::util
