// The live preview renderer on real GL, attached to an OryolWidget (Xvfb):
// its life cycle and thread rules, the listener's events, drawing with and
// without a source, the display region against cv::resize of the full view,
// the slow-frame line, snapshots through the live renderer, a still picture
// that is drawn once, and a frame callback removed from another thread.
#include "Renderer/HybridRender.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QtTest/QTest>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "Core/private/qt/OryolWidget.h"
#include "Gfx/Gfx.h"
#include "RenderModel/PlaneRenderModels.h"
#include "RenderObject/tests/object_kit.h"
#include "Source/SequenceSource.h"
#include "llog_testing/log_capture.h"
#include "llog_testing/wait_limit.h"

namespace orxrender_test {
namespace {

using orxrender::HybridRender;
using orxrender::SnapShotRequest;

constexpr int kWaitMs = 30000;  // hang guard only
constexpr int kW = 480, kH = 270;

class LiveRender : public testing::Test {
 protected:
  void SetUp() override {
    render = std::make_shared<HybridRender>();
    render->SetEventListener([this](HybridRender::NotifyType type, int, int, const HybridRender::State&) {
      std::lock_guard<std::mutex> lock(mutex);
      events.push_back(type);
    });
    render->SetFrameCallback([this] {
      if (slowMs > 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(slowMs.load());
        while (std::chrono::steady_clock::now() < until) {
        }
        // A slow callback is one that changed the model: the frame draws.
        render->RequestRedraw();
      }
      const Oryol::GfxFrameStats stats = render->gfx()->FrameStats();
      drawsBeforeCallback += stats.NumDraw;
      frames++;
    });
  }
  void attach() {
    widget = std::make_unique<Oryol::OryolWidget>();
    widget->resize(kW, kH);
    widget->setRenderer(render.get());
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get(), llog_testing::WaitLimitMs(5000)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen(HybridRender::INITED); }, llog_testing::WaitLimitMs(kWaitMs)));
  }
  void TearDown() override {
    if (widget) widget->removeRenderer();
    render->StopMainLoop();
    render.reset();
    widget.reset();
  }
  bool seen(HybridRender::NotifyType type) {
    std::lock_guard<std::mutex> lock(mutex);
    return std::find(events.begin(), events.end(), type) != events.end();
  }
  bool waitFrames(int n) {
    const int target = frames + n;
    return QTest::qWaitFor([&] { return frames >= target; }, llog_testing::WaitLimitMs(kWaitMs));
  }
  // A synchronous source with one frame of the picture and a plane model.
  void showPicture(const cv::Mat& bgr) {
    const Frame f = MakeFrame(bgr, "RGB");
    expected = f.expected;
    source = std::make_shared<orxrender::SequenceSource>(false);
    source->PushFrameGroup(std::make_shared<cor::VideoSampleGroup>(
        std::vector<std::shared_ptr<cor::MediaSample>>{SampleOf(f.frame)},
        std::vector<std::shared_ptr<cor::MediaSample>>{}));
    render->SetSource(source);
    render->SetRootRenderModel(
        std::make_shared<orxrender::PlaneRenderModel>(orxrender::RenderModelType(orxrender::RenderModelType::PLANE)));
  }
  cv::Mat grab() {
    const QImage img = widget->grabFramebuffer().convertToFormat(QImage::Format_RGBA8888);
    return cv::Mat(img.height(), img.width(), CV_8UC4, const_cast<uchar*>(img.bits()), size_t(img.bytesPerLine()))
        .clone();
  }

  std::shared_ptr<HybridRender> render;
  std::unique_ptr<Oryol::OryolWidget> widget;
  std::shared_ptr<orxrender::SequenceSource> source;
  cv::Mat expected;
  std::mutex mutex;
  std::vector<HybridRender::NotifyType> events;
  std::atomic<int> frames{0};
  std::atomic<int> drawsBeforeCallback{0};
  std::atomic<int> slowMs{0};
};

TEST(LiveRenderNames, NotifyTypeNamesAndTheDisplayViewport) {
  const struct {
    int code;
    const char* name;
  } names[] = {{1, "INITED"}, {2, "PRE_CLEANUP"}, {10, "SOURCE_PREPARED"}, {11, "SOURCE_EOS"}, {12, "SOURCE_DESTROY"},
               {20, "RENDERMODEL_CREATED"}, {21, "RENDERMODEL_DESTROYED"}, {0, "Unknown"}, {13, "Unknown"}};
  for (const auto& n : names) EXPECT_STREQ(HybridRender::NotifyTypeName(n.code), n.name) << n.code;
  EXPECT_EQ(HybridRender::DisplayViewport(1920, 1080, {0, 0, 0, 0}), glm::vec4(0, 0, 1920, 1080));
  EXPECT_EQ(HybridRender::DisplayViewport(1920, 1080, {100, 50, 960, 540}), glm::vec4(-200, -100, 3840, 2160));
  EXPECT_EQ(HybridRender::DisplayViewport(1920, 1080, {100, 50, 960, 0}), glm::vec4(0, 0, 1920, 1080));
}

// The caller-side states, the rules for calls from the GUI thread, and the
// listener's events in their order.
TEST_F(LiveRender, LifeCycleAndThreadRules) {
  {
    llog_testing::LogCapture log;
    render->Pause();  // state 1: only the log line
    EXPECT_NE(log.text().find("Pause render: "), std::string::npos);
  }
  EXPECT_EQ(render->GetState(), HybridRender::kStopped);
  showPicture(SmoothPicture(64, 32));
  // Only its address: a model must die on the render thread with the GL
  // context, so the test holds no reference.
  const orxrender::RenderModel* model = render->GetRootRenderModel().get();
  attach();
  {
    llog_testing::LogCapture log;
    EXPECT_EQ(render->GetRootRenderModel().get(), model);  // before Start: no warning
    EXPECT_EQ(log.text().find("get render model outside render thread"), std::string::npos);
  }
  render->Start();
  EXPECT_EQ(render->GetState(), HybridRender::kStarted);
  ASSERT_TRUE(waitFrames(2));
  render->Pause();
  EXPECT_EQ(render->GetState(), HybridRender::kPaused);
  render->Start();  // from paused: drawing resumes
  EXPECT_EQ(render->GetState(), HybridRender::kStarted);
  ASSERT_TRUE(waitFrames(2));
  {
    llog_testing::LogCapture log;
    EXPECT_EQ(render->GetRootRenderModel().get(), model);
    render->SetRootRenderModel(nullptr);
    render->StartRecording(SnapShotRequest(8, 8, [](const std::shared_ptr<AVFrame>&) {}));
    render->StopRecording();
    const std::string& text = log.text();
    EXPECT_NE(text.find("get render model outside render thread after started is not safe"), std::string::npos);
    EXPECT_NE(text.find("can't set render model in non-render thread after started"), std::string::npos);
    EXPECT_NE(text.find("can't StartRecording in non-render thread after started"), std::string::npos);
    EXPECT_NE(text.find("can't StopRecording in non-render thread after started"), std::string::npos);
  }
  EXPECT_EQ(render->GetRootRenderModel().get(), model);  // the old model stays
  EXPECT_FALSE(render->HasCapturer());
  widget->removeRenderer();
  widget.reset();
  render->StopMainLoop();
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(events, (std::vector<HybridRender::NotifyType>{HybridRender::INITED, HybridRender::SOURCE_PREPARED,
                                                             HybridRender::RENDERMODEL_DESTROYED,
                                                             HybridRender::SOURCE_DESTROY, HybridRender::PRE_CLEANUP}));
}

// Without a source nothing is drawn: the frames run, their callback too, and
// the graphics module counts no draw.
TEST_F(LiveRender, WithoutASourceNothingIsDrawn) {
  attach();
  render->Start();
  ASSERT_TRUE(waitFrames(5));
  EXPECT_EQ(drawsBeforeCallback.load(), 0);
}

// The display region fills the display: the widget then shows cv::resize of
// that region of the full view. The region is in the viewport's terms, y up
// from the bottom row.
TEST_F(LiveRender, DisplayRegionZoomsIntoTheFullView) {
  showPicture(SmoothPicture(kW, kH));
  attach();
  render->Start();
  {
    // Drawing into the display is no "pass not ready" case: no line a frame.
    llog_testing::LogCapture log;
    ASSERT_TRUE(waitFrames(3));
    EXPECT_EQ(log.text().find("render pass not ready"), std::string::npos);
  }
  const cv::Mat full = grab();
  ASSERT_EQ(full.size(), cv::Size(kW, kH));
  EXPECT_LE(MaxRgbDifference(full, expected), 2.0);  // the picture at its own size
  const int x = 40, y = 20, w = kW / 2, h = kH / 2;
  render->SetDisplayRegion(float(x), float(y), float(w), float(h));
  ASSERT_TRUE(waitFrames(3));
  cv::Mat zoomed;
  cv::resize(full(cv::Rect(x, kH - y - h, w, h)), zoomed, cv::Size(kW, kH), 0, 0, cv::INTER_LINEAR);
  EXPECT_GE(RgbPsnr(grab(), zoomed, cv::Mat(zoomed.size(), CV_8U, cv::Scalar(255))), 30.0);
}

// A still picture is drawn once: frames in which nothing changed commit
// nothing (the widget keeps the picture) until a redraw is asked for, the
// display region moves or the display's size changes.
TEST_F(LiveRender, AStillPictureIsDrawnOnce) {
  showPicture(SmoothPicture(kW, kH));
  attach();
  std::atomic<int> presented{0};
  QObject::connect(widget.get(), &Oryol::OryolWidget::contentUpdate, [&] { presented++; });
  render->Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return presented.load() >= 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  ASSERT_TRUE(waitFrames(3));
  auto quietFor = [&](int frameCount) {
    const int before = presented.load();
    return waitFrames(frameCount) && presented.load() == before;
  };
  EXPECT_TRUE(quietFor(10));
  EXPECT_LE(MaxRgbDifference(grab(), expected), 2.0);  // still shown
  struct Change {
    const char* name;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"redraw asked for", [&] { render->RequestRedraw(); }},
      {"display region", [&] { render->SetDisplayRegion(10.0f, 10.0f, kW / 2.0f, kH / 2.0f); }},
      {"display size", [&] { widget->resize(kW / 2, kH / 2); }},
  };
  for (const Change& change : changes) {
    const int before = presented.load();
    change.make();
    EXPECT_TRUE(QTest::qWaitFor([&] { return presented.load() > before; }, llog_testing::WaitLimitMs(kWaitMs))) << change.name;
    ASSERT_TRUE(waitFrames(3));
    EXPECT_TRUE(quietFor(10)) << change.name;
  }
}

// The milliseconds of every slow-frame line in the text.
std::vector<int> SlowFrameCosts(const std::string& text) {
  static const std::string kLine = "render slow, cost: ";
  std::vector<int> costs;
  for (size_t at = text.find(kLine); at != std::string::npos; at = text.find(kLine, at + 1))
    costs.push_back(std::stoi(text.substr(at + kLine.size())));
  return costs;
}

// A frame of 80 ms logs the slow-frame line with its milliseconds; a frame
// is logged only when it took 71 ms or more (frames of 10 ms are not, unless
// a loaded machine made them that slow: the line then gives what they took).
TEST_F(LiveRender, SlowFramesAreLogged) {
  showPicture(SmoothPicture(64, 32));
  attach();
  render->Start();
  ASSERT_TRUE(waitFrames(2));
  {
    slowMs = 10;
    llog_testing::LogCapture log;
    ASSERT_TRUE(waitFrames(3));
    for (int cost : SlowFrameCosts(log.text())) EXPECT_GE(cost, 71) << log.text();
  }
  {
    slowMs = 80;
    llog_testing::LogCapture log;
    ASSERT_TRUE(waitFrames(2));
    slowMs = 0;
    ASSERT_TRUE(waitFrames(1));
    const std::string& text = log.text();
    const size_t at = text.find("render slow, cost: ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_GE(std::stoi(text.substr(at + std::string("render slow, cost: ").size())), 80);
    EXPECT_NE(text.find(" ms", at), std::string::npos);
  }
}

// A snapshot while paused waits; a second one meanwhile is refused and its
// callback never runs; started, the first delivers the picture once and the
// capturer is gone.
TEST_F(LiveRender, SnapshotsThroughTheLiveRenderer) {
  showPicture(SmoothPicture(320, 160));
  attach();
  std::atomic<int> first{0}, second{0};
  std::shared_ptr<AVFrame> got;
  render->SnapShot(SnapShotRequest(320, 160, [&](const std::shared_ptr<AVFrame>& f) {
    got = f;
    first++;
  }));
  {
    llog_testing::LogCapture log;
    render->SnapShot(SnapShotRequest(320, 160, [&](const std::shared_ptr<AVFrame>&) { second++; }));
    EXPECT_NE(log.text().find("There is still a running capturer!"), std::string::npos);
  }
  ASSERT_TRUE(waitFrames(0));
  EXPECT_EQ(first.load(), 0);  // not started: the request waits
  render->Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.load() == 1; }, llog_testing::WaitLimitMs(kWaitMs)));
  ASSERT_TRUE(waitFrames(3));
  EXPECT_EQ(first.load(), 1);
  EXPECT_EQ(second.load(), 0);
  EXPECT_FALSE(render->HasCapturer());
  ASSERT_TRUE(got);
  EXPECT_LE(MaxRgbDifference(cv::Mat(got->height, got->width, CV_8UC4, got->data[0], size_t(got->linesize[0])),
                             expected),
            1.0);
}

// A new source from the GUI thread after Start goes to the render thread:
// there the old one is released and the new one prepared, and the display
// shows the new picture.
TEST_F(LiveRender, SourceChangedAfterStartIsTakenOnTheRenderThread) {
  showPicture(SmoothPicture(kW, kH));
  attach();
  render->Start();
  ASSERT_TRUE(waitFrames(3));
  cv::Mat flipped;
  cv::flip(SmoothPicture(kW, kH), flipped, 1);
  const Frame f = MakeFrame(flipped, "RGB");
  auto next = std::make_shared<orxrender::SequenceSource>(false);
  next->PushFrameGroup(std::make_shared<cor::VideoSampleGroup>(
      std::vector<std::shared_ptr<cor::MediaSample>>{SampleOf(f.frame)},
      std::vector<std::shared_ptr<cor::MediaSample>>{}));
  render->SetSource(next);
  ASSERT_TRUE(QTest::qWaitFor([&] { return render->GetSource() == next; }, llog_testing::WaitLimitMs(kWaitMs)));
  ASSERT_TRUE(waitFrames(3));
  EXPECT_LE(MaxRgbDifference(grab(), f.expected), 2.0);
  std::lock_guard<std::mutex> lock(mutex);
  const std::vector<HybridRender::NotifyType> tail(events.end() - 2, events.end());
  EXPECT_EQ(tail, (std::vector<HybridRender::NotifyType>{HybridRender::SOURCE_DESTROY, HybridRender::SOURCE_PREPARED}));
}

// StopAndReset on the render thread resets at once (posting there and
// waiting would never return).
TEST_F(LiveRender, StopAndResetOnTheRenderThreadRunsAtOnce) {
  showPicture(SmoothPicture(64, 32));
  attach();
  render->Start();
  ASSERT_TRUE(waitFrames(2));
  std::atomic<bool> done{false};
  render->PostTask([&] {
    render->StopAndReset();
    done = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, llog_testing::WaitLimitMs(kWaitMs)));
  EXPECT_EQ(render->GetState(), HybridRender::kStopped);
  EXPECT_FALSE(render->GetSource());
  EXPECT_TRUE(seen(HybridRender::SOURCE_DESTROY));
  EXPECT_TRUE(seen(HybridRender::RENDERMODEL_DESTROYED));
}

// A frame callback removed from another thread is not running once the
// removal has returned (its owner may go at once): the removal waits for the
// callback under way, which here keeps the render thread busy for 100 ms.
TEST_F(LiveRender, ARemovedFrameCallbackIsNotRunningAfterTheRemovalReturned) {
  attach();
  render->Start();
  ASSERT_TRUE(waitFrames(2));
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    // Shared with the callback, which must not outlive what it touches.
    const auto inside = std::make_shared<std::atomic<bool>>(false);
    const auto entered = std::make_shared<std::atomic<bool>>(false);
    render->SetFrameCallback([inside, entered] {
      *inside = true;
      *entered = true;
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
      while (std::chrono::steady_clock::now() < until) {
      }
      *inside = false;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return entered->load(); }, llog_testing::WaitLimitMs(kWaitMs)));
    render->SetFrameCallback(nullptr);
    EXPECT_FALSE(inside->load());
  }
}

}  // namespace
}  // namespace orxrender_test
