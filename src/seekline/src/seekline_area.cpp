#include "seekline/seekline_area.h"

#include <QDomElement>
#include <algorithm>
#include <atomic>

#include "models/timeline/transition.h"
#include "models/xml_attributes.h"

namespace atelier {

namespace {

std::atomic<int32_t> gDatabaseId{0};

void raiseDatabaseId(int32_t id) {
  int32_t current = gDatabaseId.load();
  while (id > current && !gDatabaseId.compare_exchange_weak(current, id)) {
  }
}

}  // namespace

int32_t SeeklineArea::lastDatabaseId() { return gDatabaseId.load(); }

SeeklineArea::SeeklineArea(std::string id_, std::vector<KeyFrame> records_) : records(std::move(records_)) {
  id = std::move(id_);
  if (!records.empty()) {
    start_key_frame = KeyFrame(records.front());
    end_key_frame = KeyFrame(records.back());
  }
  start_time = mapped_start_time = start_key_frame.time;
  end_time = mapped_end_time = end_key_frame.time;
  database_id = ++gDatabaseId;
}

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

void SeeklineArea::setTimeMapper(TimeMapper mapper) {
  time_mapper = std::move(mapper);
  mapped_start_time = time_mapper ? time_mapper(start_time) : start_time;
  mapped_end_time = time_mapper ? time_mapper(end_time) : end_time;
}

CameraTransform SeeklineArea::transformAt(int64_t t) const {
  if (t < start_time || t > end_time || records.empty()) return defaultCameraTransform();
  auto it = std::find_if(records.begin(), records.end(), [&](const KeyFrame& r) { return r.time >= t; });
  if (it == records.end()) return defaultCameraTransform();
  if (it->time == t || it == records.begin()) return it->transform;
  auto from = std::make_shared<KeyFrame>(*(it - 1));
  auto to = std::make_shared<KeyFrame>(*it);
  return Transition(std::string(), from, to).transformAt(t);
}

void SeeklineArea::serialize(QDomDocument& document, QDomNode& parent) const {
  if (parent.isNull()) return;
  QDomElement element = document.createElement(QStringLiteral("seekline_area"));
  element.setAttribute(QStringLiteral("id"), QString::fromUtf8(id.c_str()));
  element.setAttribute(QStringLiteral("start_time"), static_cast<qlonglong>(start_time));
  element.setAttribute(QStringLiteral("end_time"), static_cast<qlonglong>(end_time));
  element.setAttribute(QStringLiteral("database_id"), database_id);
  element.setAttribute(QStringLiteral("source_path"), QString::fromUtf8(source_path.c_str()));
  start_key_frame.serialize(document, element);
  end_key_frame.serialize(document, element);
  parent.appendChild(element);
}

bool SeeklineArea::deserialize(const QDomNode& node) {
  const QDomElement element = node.toElement();
  if (element.isNull()) return false;
  xml::readText(element, QStringLiteral("id"), id);
  xml::readInt64(element, QStringLiteral("start_time"), start_time);
  xml::readInt64(element, QStringLiteral("end_time"), end_time);
  xml::readInt32(element, QStringLiteral("database_id"), database_id);
  xml::readText(element, QStringLiteral("source_path"), source_path);
  mapped_start_time = start_time;
  mapped_end_time = end_time;
  for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
    KeyFrame key;
    if (!key.deserialize(child.toElement())) return false;
    if (key.time == start_time)
      start_key_frame = key;
    else if (key.time == end_time)
      end_key_frame = key;
  }
  raiseDatabaseId(database_id);
  return true;
}

SeeklineAreaTrack::SeeklineAreaTrack(const SeeklineAreaTrack& other) : Serializable(), std::enable_shared_from_this<SeeklineAreaTrack>() {
  const Areas source = other.areas();
  for (const auto& area : source) areas_.push_back(std::make_shared<SeeklineArea>(*area));
}

SeeklineAreaTrack& SeeklineAreaTrack::operator=(const SeeklineAreaTrack& other) {
  if (this == &other) return *this;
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
  if (it != areas_.end()) areas_.erase(it);
}

std::shared_ptr<SeeklineAreaTrack> SeeklineAreaTrack::Clone(const SeeklineArea::TimeMapper& mapper) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto copy = std::make_shared<SeeklineAreaTrack>();
  for (const auto& area : areas_) {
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
    if (!area.deserialize(child)) return false;
    areas_.push_back(std::make_shared<SeeklineArea>(area));
  }
  return true;
}

}  // namespace atelier
