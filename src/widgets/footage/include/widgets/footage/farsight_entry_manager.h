// atelier::FarsightEntryManager: the process-wide owner of the auto-framing
// entry buttons of the footage. Each registered footage has a pair of
// buttons, the first shown by the tree list and the second by the thumbnail
// grid, both in one state: 0 no analysis (or a failed one), 1 queued, 2
// running, 3 done; each state has its icon. A click in state 0 starts or
// queues the footage's analysis; in states 1 and 2 it asks whether to abort.
//
// The analysis itself does not exist in this build: a queued footage's run
// ends at once as failed (analysisFinished with false and an E line), and its
// buttons return to state 0; they never show "done" for a run of this build.
// Footage whose analysis result files exist starts in state 3.
//
// The buttons belong to the widgets that show them; the manager only points
// at them. GUI thread only.
#pragma once

#include <QElapsedTimer>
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
  // Nothing for a registered path whose buttons still exist.
  void addEntry(const QString& path);
  // Forgets the path; its buttons stay with the widgets that show them (a
  // button no widget took is deleted).
  void removeEntry(const QString& path);
  // Aborts the queued or running analyses among the paths: their tasks are
  // removed, their buttons back to 0, and "scenepick_canceled" recorded.
  void cancelAnalyses(const QStringList& paths);
  bool hasEntry(const QString& path) const { return entries_.contains(path); }
  // The state of the path's buttons; -1 when unregistered.
  int state(const QString& path) const;
  // The icon of a state.
  static QString stateIcon(int state);

 public slots:
  void onFarsightAnalysisStarted(QString source_path);
  void onFarsightAnalysisFinished(QString source_path, bool succeed);
  void onFarsightAnalysisProgress(QString source_path, float progress);

 private slots:
  void onEntryClicked();

 private:
  struct Entry {
    QPointer<FarsightEntryButton> listButton;
    QPointer<FarsightEntryButton> gridButton;
    QElapsedTimer started;
  };

  FarsightEntryManager() = default;
  void setState(const QString& path, int state);
  // The queued analysis: in this build its run ends as failed at once.
  void queueAnalysis(const QString& path);

  QMap<QString, Entry> entries_;
};

}  // namespace atelier
