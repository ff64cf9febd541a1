#include "parser_runner.h"

#include <gtest/gtest.h>

#include <QThread>
#include <mutex>
#include "llog_testing/wait_limit.h"

namespace atelier {


// Runs parseFrames on a thread of its own, as the task manager does.
ParserRun runParser(FrameParser& parser) {
  ParserRun run;
  std::mutex mutex;
  QThread thread;
  parser.moveToThread(&thread);
  QObject::connect(&thread, &QThread::started, &parser, &FrameParser::parseFrames, Qt::DirectConnection);
  QObject::connect(&parser, &FrameParser::processingStarted, &parser, [&] { ++run.started; }, Qt::DirectConnection);
  QObject::connect(&parser, &FrameParser::processingProgress, &parser,
                   [&](float p) {
                     std::lock_guard<std::mutex> lock(mutex);
                     run.progress.push_back(p);
                   },
                   Qt::DirectConnection);
  QObject::connect(&parser, &FrameParser::processingFinished, &parser,
                   [&](bool ok) {
                     std::lock_guard<std::mutex> lock(mutex);
                     ++run.finishedCount;
                     run.finished = true;
                     run.succeed = ok;
                     run.progressBeforeFinish1 = !run.progress.empty() && run.progress.back() == 1.0f;
                     thread.quit();
                   },
                   Qt::DirectConnection);
  thread.start();
  EXPECT_TRUE(thread.wait(llog_testing::WaitLimitMs(300000)));
  // The finish handler's lock orders the run's work before what follows
  // here (in a way the thread sanitizer sees; Qt's own is not instrumented).
  { std::lock_guard<std::mutex> lock(mutex); }
  return run;
}

FrameParser::Params params(std::vector<std::string> paths, const std::string& offset, int64_t end) {
  FrameParser::Params p;
  p.start_time = 0;
  p.end_time = end;
  p.paths = std::move(paths);
  p.offset = offset;
  p.skip_stitching = offset.empty();
  return p;
}

}  // namespace atelier
