// atelier::FarsightEntryManager: the process-wide owner of the auto-framing
// entry buttons of the footage. Each registered footage has a pair of
// buttons, the first shown by the tree list and the second by the thumbnail
// grid, both in one state: 0 not analysed (or a failed or aborted run), 1
// queued, 2 running (the button shows the progress, "0%" to "99%"), 3
// analysed; each state has its icons. A click in state 0 starts the
// footage's analysis through the task manager, or queues it while another
// runs; queued files start one at a time in click order. A click in states 1
// and 2 asks whether to cancel; in state 3 it does nothing.
//
// Without the detector model nothing can be analysed: the buttons are
// disabled with a tooltip that says so (footage analysed earlier still shows
// state 3).
//
// The buttons belong to the widgets that show them; the manager only points
// at them. GUI thread only; the task manager's signals arrive queued.
#pragma once

#include <QIcon>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

namespace atelier {

class FarsightEntryButton;

class FarsightEntryManager : public QObject {
  Q_OBJECT

 public:
  enum State { Idle = 0, Queued = 1, Running = 2, Done = 3 };

  static FarsightEntryManager& instance();

  // Kind 1: the tree list's button; any other kind: the grid's. Null for an
  // empty or unregistered path.
  QWidget* entryWidget(const QString& path, int kind) const;
  // Creates and registers the path's two buttons; nothing for a registered
  // path whose buttons still exist.
  void addEntry(const QString& path);
  // Forgets the path, then starts the next queued analysis when none runs;
  // its buttons stay with the widgets that show them (a button no widget
  // took is deleted).
  void removeEntry(const QString& path);
  // Cancels the queued or running analyses among the paths: running tasks
  // are removed, the paths leave the queue, their buttons go back to 0 and
  // "scenepick_canceled" is recorded.
  void cancelAnalyses(const QStringList& paths);
  bool hasEntry(const QString& path) const { return entries_.contains(path); }
  // The state of the path's buttons; -1 when unregistered.
  int state(const QString& path) const;
  // The paths waiting for analysis, oldest first.
  const QStringList& pendingQueue() const { return pending_; }
  // The first button's icon of a state (":/panels/..."; empty for 2), and
  // the second button's.
  static QString stateIcon(int state);
  static QString secondStateIcon(int state);

 signals:
  void farsightAnalysisFinished(QString source_path);

 public slots:
  void onFarsightAnalysisStarted(QString source_path);
  void onFarsightAnalysisFinished(QString source_path, bool succeed);
  void onFarsightAnalysisProgress(QString source_path, float progress);
  void onFarsightEntryClicked();

 private:
  struct Entry {
    QPointer<FarsightEntryButton> listButton;
    QPointer<FarsightEntryButton> gridButton;
  };

  FarsightEntryManager() = default;
  // Both buttons' state and icons (the text is left as it is).
  void setState(const QString& path, int state);
  void setText(const QString& path, const QString& text);
  void startNextPending();
  void recordCanceled(const QString& path);

  QMap<QString, Entry> entries_;
  QStringList pending_;
};

}  // namespace atelier
