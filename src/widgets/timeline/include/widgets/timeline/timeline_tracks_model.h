// atelier::TimelineTracksModel: the track rows of the timeline scene (the
// previewed file's track), the pixel length of the tracks area from the ruler
// and the project's speed ramps, the played trim range in seconds with trim
// edits written back (into the project, or an auto-framed clip's
// configuration) and saved at once, the zoom levels, and the thumbnail-strip
// signals relayed to the scene.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "models/preview_file_path.h"
#include "widgets/timeline/flat_item_model.h"

namespace atelier {

class Ruler;
class StitchingPrefs;

class TimelineTracksModel : public FlatItemModel {
  Q_OBJECT
  Q_PROPERTY(int tracksAreaLength READ tracksAreaLength NOTIFY tracksAreaLengthChanged)
  Q_PROPERTY(double trimIn READ trimIn WRITE setTrimIn NOTIFY trimInChanged)
  Q_PROPERTY(double trimOut READ trimOut WRITE setTrimOut NOTIFY trimOutChanged)

 public:
  enum Roles { NameRole = Qt::UserRole + 1, LengthRole };
  struct Track {
    QString name;
    double start = 0.0;  // s
    double end = 0.0;    // s
  };

  explicit TimelineTracksModel(Ruler* ruler, QObject* parent = nullptr);
  ~TimelineTracksModel() override;

  // Tracks are the rows under the root; each track has one child row, its
  // clip (what a track's view lists), which carries the track's roles.
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int tracksAreaLength() const;
  double trimIn() const;
  void setTrimIn(double seconds);
  double trimOut() const;
  void setTrimOut(double seconds);

  void addClip(const PreviewFilePath& preview);
  void appendTrack(const PreviewFilePath& preview);
  void removeAllTracks();
  void applyZoomLevel(int value);
  // Tells the views to read every row again.
  void resetRows() {
    beginResetModel();
    endResetModel();
  }
  Q_INVOKABLE QString tickTimeCode(int second) const;

 signals:
  void tracksAreaLengthChanged();
  void tickIntervalChanged();
  void trimInChanged();
  void trimOutChanged();
  void updataThumbnailImage(qlonglong timeStampMs);
  void switchThumbnailBackground(bool on);
  void clearImageSource();

 protected:
  int itemCount() const override { return static_cast<int>(tracks_.size()); }
  // Saves the project with the window title refreshed.
  virtual void commitTrim();

 private:
  enum class TrimEnd { kIn, kOut };
  double trimOf(TrimEnd end) const;
  void setTrim(TrimEnd end, double seconds);
  void onPrefsChanged(int kind);
  // The speed-ramp listener; one type, so that the preferences keep one and
  // the model can take it back.
  struct PrefsListener {
    TimelineTracksModel* model;
    void operator()(int kind) const { model->onPrefsChanged(kind); }
  };

  std::vector<std::unique_ptr<Track>> tracks_;
  Ruler* ruler_;
  // The preferences the speed-ramp listener is registered with.
  std::weak_ptr<StitchingPrefs> listened_;
};

}  // namespace atelier
