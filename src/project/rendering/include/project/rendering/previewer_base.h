// atelier::PreviewerBase: one live preview put together. An engine widget
// shows the picture of a live renderer; the renderer pulls decoded frame
// groups from its sequence source; a render delegate drives the render model;
// a preview player reads and decodes the first item of a project source and
// hands its frame groups to the source. The base turns that item into the
// player's track configurations (CreateMediaClips), forwards play, pause,
// steps, seeks and volume to the player and re-emits its notifications as
// Qt signals. A subclass supplies InitRender, Prepare and GetTimeScales.
//
// Threads: construction, Start, the control calls, Stop and Release on the
// GUI thread; Prepare (CreatePlayer, CreateMediaClips) on a global pool
// thread, so the player member is read and replaced under a lock and every
// call works on the copy it took; the notifier on the player's dispatcher
// thread. Stop, Release and the destructor wait for a Prepare under way:
// it reads the project source its owner refills for the next file, and a
// player it made after the previewer was stopped would play on unseen.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "av_toolbox/any.h"
#include "editor2/preview2/Previewer2.h"
#include "player/TimeScale.h"
#include "utilities/pool_task.h"

namespace Oryol {
class OryolWidget;
}
namespace orxrender {
class HybridRender;
class SequenceSource;
}  // namespace orxrender
namespace cor {
struct RenderTrackConfig;
}

namespace atelier {

class CorvaMetaData;
class CudaContext;
class ProjectSource;
class RenderDelegateBase;

class PreviewerBase : public QObject, public std::enable_shared_from_this<PreviewerBase> {
  Q_OBJECT

 public:
  // Player option codes.
  static constexpr int kOptionHardwareDecoding = 1;
  static constexpr int kOptionFixed3 = 3;
  static constexpr int kOptionFixed7 = 7;
  static constexpr int kOptionCudaContext = 22;
  // Photos play as one picture of this length.
  static constexpr double kImageClipDurationMs = 10000000.0;
  // How long starting the live renderer waits for its thread. A software
  // OpenGL on a busy machine can take tens of seconds to make its context;
  // the limit is there for a renderer that never starts, not a slow one.
  static constexpr int kRenderStartTimeoutMs = 60000;

  PreviewerBase(std::shared_ptr<ProjectSource> project, Oryol::OryolWidget* widget);
  ~PreviewerBase() override;
  PreviewerBase(const PreviewerBase&) = delete;
  PreviewerBase& operator=(const PreviewerBase&) = delete;

  // InitRender here, then Prepare on the global thread pool.
  virtual void Start();
  virtual void Release();
  virtual void Pause();
  virtual void Play();
  // Nothing while a seek is pending; a playing player pauses first.
  virtual void StepBack(int frames);
  virtual void StepForward(int frames);
  virtual bool IsPlaying();
  virtual void SetVolume(double volume);
  virtual double GetVolume();
  virtual void TakeScreenShot(const QString& path);
  virtual std::shared_ptr<RenderDelegateBase> GetRenderDelegate();
  // Pauses, releases and drops the player.
  virtual void Stop();
  virtual void AddFrameCallback(std::function<void()> callback);

  virtual void InitRender() = 0;
  virtual void Prepare() = 0;
  virtual std::vector<cor::TimeScale> GetTimeScales() = 0;

  void CreateRender();
  void CreatePlayer();
  std::vector<std::shared_ptr<cor::RenderTrackConfig>> CreateMediaClips();
  std::shared_ptr<CorvaMetaData> GetSourceMetadata();
  void SeekTo(int64_t ms);
  // A time on the project's timeline of items, mapped to the player's media
  // time through the item that holds it.
  void SeekToSourceTime(int64_t ms);
  // The held time while the player is held.
  double GetCurrentTime();
  // While the window exports, a paused preview lets its player go (its
  // decoders and their frames) and keeps the picture it shows: false where
  // there is no player, or it plays or seeks. ResumePlayer prepares a new
  // player at the held time, paused, the same frame drawn again, and emits
  // playRestored (not the prepare signals) once it is ready. A control call
  // on a held preview resumes it and runs once the player is back. Held
  // until then. GUI thread.
  bool HoldPlayer();
  void ResumePlayer();
  bool IsPlayerHeld() const { return heldAtMs_ >= 0.0; }

  // The option map handed to the player: hardware decoding from the setting,
  // the two fixed codes, and the CUDA context only when one exists and the
  // setting allows it.
  std::map<int, cor::any> PlayerOptions() const;
  // The copy of the player member (empty before CreatePlayer).
  std::shared_ptr<cor::Previewer2> player() const;
  std::shared_ptr<orxrender::HybridRender> render() const { return render_; }
  std::shared_ptr<orxrender::SequenceSource> source() const { return source_; }
  std::shared_ptr<ProjectSource> project() const { return project_; }

 signals:
  void playCompleted();
  void playSeeked();
  void playPrepareStarted();
  void playError(int code, std::string desc);
  void playPrepareFinished();
  void playPreparedError(int error_code);
  void playRestored();
  void audioChanged(bool hasAudio);

 protected:
  // The notifier both previewers install: prepare, complete, seek and fail
  // become the play signals.
  cor::Previewer2::Notifier MakeNotifier();
  void ReleaseAll();
  // Prepare on the global thread pool, once a Prepare before it has ended;
  // restoreAtMs >= 0: a held player's return (StartPreparing).
  void PrepareOnPool(double restoreAtMs = -1.0);
  // What each Prepare ends with: the player prepares at startMs, or at the
  // held time for a held player's return, whose volume it takes back.
  void StartPreparing(cor::Previewer2& player, double startMs);
  // Returns once no Prepare is under way. GUI thread.
  void WaitForPrepare();
  // Creates the live renderer, runs `build` (model, delegate), starts the
  // renderer and waits, serving the GUI loop, until its thread reports that
  // it is initialised; false (with an E line) after kRenderStartTimeoutMs.
  // `onEvent` gets every other renderer notification code, on the render
  // thread.
  bool StartRenderAndWait(const std::function<void()>& build, std::function<void(int)> onEvent = nullptr);
  // ResumePlayer's first step: a subclass that let its renderer go with the
  // player makes it again here, before the player prepares. GUI thread.
  virtual void RestoreRenderer() {}
  // Lets the live renderer go (its thread, GL context, programs and frame
  // textures) and the frame source it drew from; the widget shows no
  // renderer's picture after it. GUI thread.
  void ReleaseRender();

  std::shared_ptr<CudaContext> cuda_;
  // Empty once the widget is gone: a previewer may outlive it.
  QPointer<Oryol::OryolWidget> widget_;
  std::shared_ptr<orxrender::HybridRender> render_;
  std::shared_ptr<orxrender::SequenceSource> source_;
  std::shared_ptr<ProjectSource> project_;
  std::shared_ptr<RenderDelegateBase> delegate_;
  std::vector<std::function<void()>> frameCallbacks_;
  mutable std::mutex callbacksMutex_;  // frameCallbacks_ appends and runs

 private:
  void setPlayer(std::shared_ptr<cor::Previewer2> player);

  mutable std::mutex playerMutex_;
  std::shared_ptr<cor::Previewer2> player_;
  std::unique_ptr<util::PoolTask<void>> prepare_;
  // Set on the GUI thread before a Prepare starts and read by it.
  double restoreAtMs_ = -1.0;
  // The held player's time and volume (GUI thread); negative: none held.
  double heldAtMs_ = -1.0;
  double heldVolume_ = 1.0;
  bool restoring_ = false;
  std::vector<std::function<void()>> afterRestore_;
  // True when the call waits for a held player's return.
  bool Deferred(std::function<void()> call);
  void OnPlayerBack();
  void ForgetHeldPlayer();
};

}  // namespace atelier
