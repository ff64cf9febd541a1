/*
 * Interpolates the camera view along a tracked stretch and moves its per-frame records between
 * memory, the project XML and a per-footage database. The XML holds the ends of an area and its
 * database_id, the key under which serialize, deserialize and eraseRecords address the rows. An
 * atomic counter issues these ids and is raised to cover those read from a project. A track hands
 * out shared areas, so its mutex guards the list, not the fields of an area.
 */
#include "seekline/seekline_area.h"

#include <QDomElement>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <optional>

#include "app/atelier_application.h"
#include "llog/llog.h"
#include "models/seekline/seekline_db.h"
#include "models/timeline/transition.h"
#include "models/xml_attributes.h"

namespace atelier {

namespace {

std::atomic<int32_t> gDatabaseId{0};

// Lifts the counter to at least id and does not lower it. With the counter at 3, reading id 7
// makes it 7 and the next new area gets 8; reading id 2 changes nothing. A failed exchange reloads
// current, so the loop also ends once another thread has raised it far enough.
void raiseDatabaseId(int32_t id) {
  int32_t current = gDatabaseId.load();
  while (id > current && !gDatabaseId.compare_exchange_weak(current, id)) {
  }
}

// Per thread, so a save on one thread does not redirect records handled on another. The optional
// keeps a scope that names an empty footage apart from no scope at all.
thread_local std::optional<std::string> tFootage;

}  // namespace

int32_t SeeklineArea::lastDatabaseId() { return gDatabaseId.load(); }

SeeklineArea::FootageScope::FootageScope(std::string footage) {
  had_previous_ = tFootage.has_value();
  if (had_previous_) previous_ = *tFootage;
  tFootage = std::move(footage);
}

SeeklineArea::FootageScope::~FootageScope() {
  if (had_previous_)
    tFootage = previous_;
  else
    tFootage.reset();
}

std::string SeeklineArea::recordsFootage() {
  if (tFootage) return *tFootage;
  const AtelierApplication* app = AtelierApplication::instance();
  return app ? app->currentPreview().name.toUtf8().toStdString() : std::string();
}

SeeklineArea::SeeklineArea(std::string id_, std::vector<KeyFrame> records_) : records(std::move(records_)) {
  id = std::move(id_);
  if (!records.empty()) {
    start_key_frame = KeyFrame(records.front());
    end_key_frame = KeyFrame(records.back());
  }
  start_time = mapped_start_time = start_key_frame.time;
  end_time = mapped_end_time = end_key_frame.time;
  // Incrementing first makes 1 the lowest id issued here, and the atomic step gives two threads
  // different ids.
  database_id = ++gDatabaseId;
}

// The copy keeps database_id, so both objects refer to the same stored rows. The inherited members
// are assigned in the body because an initialiser list cannot name them.
SeeklineArea::SeeklineArea(const SeeklineArea& other)
    : Node(),
      Serializable(),
      std::enable_shared_from_this<SeeklineArea>(),
      start_time(other.start_time),
      end_time(other.end_time),
      mapped_start_time(other.mapped_start_time),
      mapped_end_time(other.mapped_end_time),
      start_key_frame(other.start_key_frame),
      end_key_frame(other.end_key_frame),
      source_path(other.source_path),
      records(other.records),
      database_id(other.database_id),
      time_mapper(other.time_mapper) {
  prev = other.prev;
  next = other.next;
  id = other.id;
}

// The mapped times are computed here and stored, so a later change of start_time or end_time needs
// another call. An empty mapper sets them back to the footage times.
void SeeklineArea::setTimeMapper(TimeMapper mapper) {
  time_mapper = std::move(mapper);
  mapped_start_time = time_mapper ? time_mapper(start_time) : start_time;
  mapped_end_time = time_mapper ? time_mapper(end_time) : end_time;
}

CameraTransform SeeklineArea::transformAt(int64_t t) const {
  if (t < start_time || t > end_time || records.empty()) return defaultCameraTransform();
  // Takes the first record not before t, which presumes records in ascending time. With records at
  // 0, 40 and 80, t = 50 finds 80 and blends from 40 to 80.
  auto it = std::find_if(records.begin(), records.end(), [&](const KeyFrame& r) { return r.time >= t; });
  if (it == records.end()) return defaultCameraTransform();
  if (it->time == t || it == records.begin()) return it->transform;
  auto from = std::make_shared<KeyFrame>(*(it - 1));
  auto to = std::make_shared<KeyFrame>(*it);
  return Transition(std::string(), from, to).transformAt(t);
}

void SeeklineArea::serialize(QDomDocument& document, QDomNode& parent) const {
  if (parent.isNull()) return;
  // The records and "source_path" belong to the footage of the project being
  // saved: a project saved while another file is previewed keeps its records
  // in its own footage's database. Written with no footage at hand, an area
  // keeps the footage it was read from.
  const std::string current = recordsFootage();
  const std::string& footage = current.empty() ? source_path : current;
  QDomElement element = document.createElement(QStringLiteral("seekline_area"));
  element.setAttribute(QStringLiteral("id"), QString::fromUtf8(id.c_str()));
  element.setAttribute(QStringLiteral("start_time"), static_cast<qlonglong>(start_time));
  element.setAttribute(QStringLiteral("end_time"), static_cast<qlonglong>(end_time));
  element.setAttribute(QStringLiteral("database_id"), database_id);
  element.setAttribute(QStringLiteral("source_path"), QString::fromUtf8(footage.c_str()));
  start_key_frame.serialize(document, element);
  end_key_frame.serialize(document, element);
  parent.appendChild(element);

  // The element is already in the document, so the XML is written even when the database cannot be
  // opened.
  if (footage.empty()) return;
  QElapsedTimer timer;
  timer.start();
  SeeklineDB store;
  if (store.open(footage)) {
    store.insert(records, database_id);
    store.close();
  }
  LLOG(INFO) << "save seekline data to db cost time = " << timer.elapsed();
}

bool SeeklineArea::deserialize(const QDomNode& node) {
  const QDomElement element = node.toElement();
  if (element.isNull()) return false;
  QElapsedTimer timer;
  timer.start();
  xml::readText(element, QStringLiteral("id"), id);
  xml::readInt64(element, QStringLiteral("start_time"), start_time);
  xml::readInt64(element, QStringLiteral("end_time"), end_time);
  xml::readInt32(element, QStringLiteral("database_id"), database_id);
  xml::readText(element, QStringLiteral("source_path"), source_path);
  mapped_start_time = start_time;
  mapped_end_time = end_time;
  for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
    // A new key for each child keeps values of the previous one from carrying over; the children
    // are told apart by time, not by position.
    KeyFrame key(std::string(), 0, defaultCameraTransform());
    if (!key.deserialize(child.toElement())) return false;
    if (key.time == start_time)
      start_key_frame = key;
    else if (key.time == end_time)
      end_key_frame = key;
  }
  raiseDatabaseId(database_id);
  // Loads from the area's own source_path, whatever scope or preview is current, and only when no
  // records are held already.
  if (records.empty() && !source_path.empty()) {
    SeeklineDB store;
    if (store.open(source_path)) {
      store.getByDatabaseId(records, database_id);
      store.close();
    }
  }
  LLOG(INFO) << "get seekline data from db cost time = " << timer.elapsed() / 1000;
  return true;
}

void SeeklineArea::eraseRecords() const {
  const std::string footage = recordsFootage();
  if (footage.empty()) return;
  SeeklineDB store;
  if (store.open(footage)) {
    store.deleteByDatabaseId(database_id);
    store.close();
  }
}

SeeklineAreaTrack::SeeklineAreaTrack(const SeeklineAreaTrack& other) : Serializable(), std::enable_shared_from_this<SeeklineAreaTrack>() {
  const Areas source = other.areas();
  for (const auto& area : source) areas_.push_back(std::make_shared<SeeklineArea>(*area));
}

SeeklineAreaTrack& SeeklineAreaTrack::operator=(const SeeklineAreaTrack& other) {
  if (this == &other) return *this;
  // The source list is copied under its own mutex before this one is locked, so the two are not
  // held together and crossed assignments on two threads cannot deadlock.
  const Areas source = other.areas();
  Areas copies;
  for (const auto& area : source) copies.push_back(std::make_shared<SeeklineArea>(*area));
  std::lock_guard<std::mutex> lock(mutex_);
  areas_ = std::move(copies);
  return *this;
}

void SeeklineAreaTrack::AddArea(const SeeklineArea& area) {
  auto copy = std::make_shared<SeeklineArea>(area);
  std::lock_guard<std::mutex> lock(mutex_);
  areas_.push_back(std::move(copy));
}

void SeeklineAreaTrack::RemoveArea(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = std::find_if(areas_.begin(), areas_.end(), [&](const auto& area) { return area->id == id; });
  if (it == areas_.end()) return;
  (*it)->eraseRecords();
  areas_.erase(it);
}

std::shared_ptr<SeeklineAreaTrack> SeeklineAreaTrack::Clone(const SeeklineArea::TimeMapper& mapper) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto copy = std::make_shared<SeeklineAreaTrack>();
  for (const auto& area : areas_) {
    // Remaps this track's own areas too, so holders of a list from areas() see the new times as
    // well.
    area->setTimeMapper(mapper);
    copy->areas_.push_back(std::make_shared<SeeklineArea>(*area));
  }
  return copy;
}

SeeklineAreaTrack::Areas SeeklineAreaTrack::areas() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return areas_;
}

void SeeklineAreaTrack::serialize(QDomDocument& document, QDomNode& parent) const {
  if (parent.isNull()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  QDomNode element = document.createElement(QStringLiteral("seekline_areas"));
  for (const auto& area : areas_) area->serialize(document, element);
  parent.appendChild(element);
}

bool SeeklineAreaTrack::deserialize(const QDomNode& node) {
  if (node.isNull()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  areas_.clear();
  for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
    SeeklineArea area;
    // A failing child ends the reading, and the areas before it stay in the list. Each area starts
    // without records, which makes its deserialize load them.
    if (!area.deserialize(child)) return false;
    areas_.push_back(std::make_shared<SeeklineArea>(area));
  }
  return true;
}

}  // namespace atelier
