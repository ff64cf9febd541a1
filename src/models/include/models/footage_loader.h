// atelier::FootageLoader: the import road. The chosen files become footage
// units (one per recording, lens pair, single photo or photo group) with
// their footage type, badge and source path; each is registered and then
// prepared on the global thread pool while progress goes to the import
// dialog. Lives on its own QThread for the run; stopRequested may be set
// from any thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orxrender {
class Asset;
}

namespace atelier {

class SourceGroup;
class SourceGroupManager;

class FootageLoader : public QObject {
  Q_OBJECT

 public:
  using ByPath = std::map<QString, std::shared_ptr<SourceGroup>>;

  // The units are registered with the registry (the application's).
  FootageLoader(const QStringList& files, std::shared_ptr<SourceGroupManager> registry, QObject* parent = nullptr);

  // The units of the last run, in ascending path order.
  const std::vector<std::shared_ptr<SourceGroup>>& loadedGroups() const { return loaded_groups_; }
  // Why the last load failed as a whole (the import shows nothing); empty
  // after a load that ended.
  const std::string& failure() const { return failure_; }
  // The files of the last run that could not be read or prepared, each with
  // its cause ("PATH: cause"); the others are loaded.
  const QStringList& refusals() const { return refusals_; }
  std::atomic<bool>& stopRequested() { return stop_requested_; }
  // The caller waits for the end of a run by taking this.
  std::mutex& loadMutex() { return load_mutex_; }

  std::vector<std::shared_ptr<SourceGroup>> groupFootages(const QStringList& files);
  void processVideoGroup(ByPath& byPath, const std::shared_ptr<SourceGroup>& unit, const QString& path);
  void processPhotoFile(ByPath& byPath, const std::shared_ptr<SourceGroup>& unit, const QString& path);
  void addToFileGroup(int type, const std::shared_ptr<orxrender::Asset>& asset,
                      const std::shared_ptr<SourceGroup>& unit, ByPath& byPath, const QString& path);
  static int footageTypeOf(const std::shared_ptr<orxrender::Asset>& asset);
  static int badgeCodeOf(int type, const std::shared_ptr<orxrender::Asset>& asset);
  static std::string dngGroupIdentity(const std::string& identity);
  static bool containsGroupNamed(const std::vector<std::shared_ptr<SourceGroup>>& list,
                                 const std::shared_ptr<SourceGroup>& unit);

 public slots:
  void LoadFootagesAsync();

 signals:
  void progressChanged(int progress, QString text);
  void progressRangeChanged(int max);

 private:
  void run();

  std::map<std::string, std::shared_ptr<SourceGroup>> identity_groups_;
  QStringList files_;
  std::vector<std::shared_ptr<SourceGroup>> loaded_groups_;
  std::atomic<bool> stop_requested_{false};
  std::mutex grouping_mutex_;
  std::mutex load_mutex_;
  // A file whose reading or preparation threw, named with the cause.
  void refuse(const QString& path, const char* cause);

  std::string failure_;
  QStringList refusals_;
  std::mutex refusals_mutex_;
  std::shared_ptr<SourceGroupManager> registry_;
};

}  // namespace atelier
