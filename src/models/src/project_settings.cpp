#include "models/project_settings.h"

#include <QDateTime>
#include <QDomDocument>
#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "llog/llog.h"
#include "models/timeline/key_frame_track.h"
#include "models/xml_fields.h"

namespace atelier {

struct BulletTimeFields {
  double fov;
  double distance;
};

namespace {

const std::initializer_list<xml::Field<BulletTimeFields>> kBulletTime = {
    {"fov", &BulletTimeFields::fov, "1.0421360963658142", false},
    {"distance", &BulletTimeFields::distance, "0.8125", false}};

// The numbers of key-frame states, shared by every project of the run.
std::atomic<uint64_t> g_keyFrameRevisions{0};

play_rate::MediaTimePlayRateTrack mediaTrack(const std::shared_ptr<StitchingPrefs>& prefs) {
  const std::shared_ptr<const play_rate::SrcTimePlayRateTrack> track =
      prefs ? prefs->playRateTrack() : nullptr;
  return play_rate::MediaTimePlayRateTrack(track);
}

}  // namespace

ProjectSettings::ProjectSettings()
    : prefs_(std::make_shared<StitchingPrefs>()),
      timeline_(std::make_shared<TimelineSettings>()),
      farsight_(std::make_shared<FarsightSettings>()),
      key_frame_revision_(++g_keyFrameRevisions) {}

ProjectSettings::ProjectSettings(const ProjectSettings& other)
    : prefs_(std::make_shared<StitchingPrefs>(*other.prefs_)),
      timeline_(std::make_shared<TimelineSettings>(*other.timeline_)),
      farsight_(std::make_shared<FarsightSettings>(*other.farsight_)),
      file_group_(other.file_group_ ? std::make_shared<SourceFileGroup>(*other.file_group_) : nullptr),
      project_version_(other.project_version_),
      app_version_(other.app_version_),
      app_name_(other.app_name_),
      creation_time_(other.creation_time_),
      bullet_time_fov_(other.bullet_time_fov_),
      bullet_time_distance_(other.bullet_time_distance_),
      key_frame_revision_(++g_keyFrameRevisions) {}

void ProjectSettings::keyFramesChanged() { key_frame_revision_ = ++g_keyFrameRevisions; }

void ProjectSettings::restoreKeyFrames(const KeyFrameTrack& stored) {
  timeline_->recording.keyFrameTrack = stored;
  keyFramesChanged();
}

bool ProjectSettings::takeReportedView(const std::string& id, const CameraTransform& transform, uint64_t revision) {
  if (revision != key_frame_revision_.load()) return false;
  timeline_->recording.updateTransform(id, transform);
  return true;
}

std::shared_ptr<ProjectSettings> ProjectSettings::Load(const SourceGroupManager& registry, const QString& footage,
                                                       const QString& projectFile) {
  const std::shared_ptr<SourceGroup> group = registry.getSourceGroup(footage);
  if (!group) {
    LLOG(ERROR) << "source group is empty when load project for: " << footage.toLocal8Bit().constData();
    return nullptr;
  }
  return Load(*group, projectFile);
}

std::shared_ptr<ProjectSettings> ProjectSettings::Load(const SourceGroup& group, const QString& projectFile) {
  const QByteArray footage = group.groupPath().toLocal8Bit();
  if (group.pathCount() == 0) {
    LLOG(ERROR) << "group source paths is empty when load project for: " << footage.constData();
    return nullptr;
  }
  auto project = std::make_shared<ProjectSettings>();
  project->applyFileDefaults(group.paths().first());
  LLOG(INFO) << "loading the project " << projectFile.toLocal8Bit().constData();
  if (project->loadFromFile(projectFile) != kReadOk) {
    LLOG(ERROR) << "faile load project for: " << footage.constData() << ", may be the project file is empty!";
    return nullptr;
  }
  return project;
}

void ProjectSettings::initDefaultsFromSource() {
  if (!file_group_ || file_group_->fileNames.isEmpty()) return;
  const QString& folder = file_group_->folder;
  applyFileDefaults(folder.endsWith('/') ? folder + file_group_->fileNames.first()
                                         : folder + '/' + file_group_->fileNames.first());
}

void ProjectSettings::applyFileDefaults(const QString& path) {
  prefs_->applyFileDefaults(path);
  timeline_->applyFileDefaults(path);
}

bool ProjectSettings::hasKeyFrameAfter(int64_t played) const {
  return timeline_->recording.hasKeyFrameAfter(toSourceTime(played));
}

bool ProjectSettings::setsView() const { return timeline_->recording.setsView(); }

CameraTransform ProjectSettings::transformAt(int64_t played) const {
  return timeline_->recording.transformAt(toSourceTime(played));
}

int64_t ProjectSettings::setTrimStart(int64_t played) { return timeline_->trim_start = toSourceTime(played); }

int64_t ProjectSettings::setTrimEnd(int64_t played) { return timeline_->trim_end = toSourceTime(played); }

int64_t ProjectSettings::toPlayedTime(int64_t source) const { return mediaTrack(prefs_).toMediaTime(source); }

int64_t ProjectSettings::toSourceTime(int64_t played) const { return mediaTrack(prefs_).toSourceTime(played); }

int64_t ProjectSettings::playedDuration() const { return timeline_ ? toPlayedTime(timeline_->duration) : 0; }

KeyFrameTrack ProjectSettings::keyFrameTrack() const {
  const auto media = std::make_shared<play_rate::MediaTimePlayRateTrack>(mediaTrack(prefs_));
  return timeline_->recording.keyFrameTrack.mappedCopy([media](int64_t t) { return media->toMediaTime(t); });
}

std::shared_ptr<SeeklineAreaTrack> ProjectSettings::seeklineAreaTrack() const {
  const auto media = std::make_shared<play_rate::MediaTimePlayRateTrack>(mediaTrack(prefs_));
  return timeline_->recording.seeklineAreaTrack.Clone([media](int64_t t) { return media->toMediaTime(t); });
}

void ProjectSettings::updateKeyFrame(const std::string& id, const CameraTransform& transform) {
  timeline_->recording.updateTransform(id, transform);
  keyFramesChanged();
}

void ProjectSettings::replaceKeyFrame(const KeyFrame& keyFrame) {
  KeyFrame copy(keyFrame);
  copy.time = toSourceTime(copy.time);
  timeline_->recording.replaceKeyFrame(copy);
  keyFramesChanged();
}

void ProjectSettings::setTransition(const Transition& transition) {
  timeline_->recording.setTransition(transition);
  keyFramesChanged();
}

void ProjectSettings::addKeyFrame(const KeyFrame& keyFrame) {
  KeyFrame copy(keyFrame);
  copy.time = toSourceTime(copy.time);
  timeline_->recording.addKeyFrame(copy);
  keyFramesChanged();
}

void ProjectSettings::deleteKeyFrame(const std::string& id) {
  timeline_->recording.deleteKeyFrame(id);
  keyFramesChanged();
}

void ProjectSettings::addSeeklineArea(const SeeklineArea& area) {
  SeeklineArea copy(area);
  const auto media = std::make_shared<play_rate::MediaTimePlayRateTrack>(mediaTrack(prefs_));
  copy.setTimeMapper([media](int64_t t) { return media->toSourceTime(t); });
  timeline_->recording.AddArea(copy);
  keyFramesChanged();
}

void ProjectSettings::deleteSeeklineArea(const std::string& id) {
  timeline_->recording.RemoveArea(id);
  keyFramesChanged();
}

void ProjectSettings::moveKeyFrame(const std::string& id, int64_t played) {
  timeline_->recording.moveKeyFrame(id, toSourceTime(played));
  keyFramesChanged();
}

void ProjectSettings::clearKeyFrames() {
  timeline_->recording.clear();
  keyFramesChanged();
}

double ProjectSettings::playRateAt(int64_t played) const {
  const auto& track = prefs_ ? prefs_->playRateTrack() : nullptr;
  if (!track) return 1.0;
  const int64_t source = toSourceTime(played);
  for (const auto& item : track->items())
    if (play_rate::contains(item->range, source)) return item->rate.rate;
  return 1.0;
}

namespace {

// Writes node and what lies below it as QDomDocument::save does with an
// indent of 4; inside `recording` (the element the timeline's key-frame lists
// belong to, left out of the tree) lists writes them first.
void writeTree(QXmlStreamWriter& writer, const QDomNode& node, const QDomElement& recording,
               const std::function<void()>& lists) {
  if (node.isElement()) {
    const QDomElement element = node.toElement();
    writer.writeStartElement(element.tagName());
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
      const QDomAttr attribute = attributes.item(i).toAttr();
      writer.writeAttribute(attribute.name(), attribute.value());
    }
    if (element == recording) lists();
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling())
      writeTree(writer, child, recording, lists);
    writer.writeEndElement();
  } else if (node.isCDATASection()) {
    writer.writeCDATA(node.nodeValue());
  } else if (node.isText()) {
    writer.writeCharacters(node.nodeValue());
  } else if (node.isComment()) {
    writer.writeComment(node.nodeValue());
  } else if (node.isProcessingInstruction()) {
    const QDomProcessingInstruction instruction = node.toProcessingInstruction();
    writer.writeProcessingInstruction(instruction.target(), instruction.data());
  }
}

}  // namespace

QByteArray ProjectSettings::toBytes(bool indented) const {
  QDomDocument document;
  QDomElement project = document.createElement(QStringLiteral("project"));
  project.setAttribute(QStringLiteral("version"), QString::fromLatin1(kProjectVersion));
  QDomElement meta = document.createElement(QStringLiteral("meta"));
  meta.setAttribute(QStringLiteral("creation_time"), static_cast<qlonglong>(QDateTime::currentSecsSinceEpoch()));
  meta.setAttribute(QStringLiteral("version"), QString::fromLatin1(kAppVersion));
  meta.setAttribute(QStringLiteral("app"), QString::fromLatin1(kAppName));
  project.appendChild(meta);
  document.appendChild(project);
  QDomElement bullet = document.createElement(QStringLiteral("bullet_time"));
  xml::writeFields(bullet, BulletTimeFields{bullet_time_fov_, bullet_time_distance_}, kBulletTime);
  project.appendChild(bullet);
  prefs_->serialize(document, project);
  if (file_group_) file_group_->serialize(document, project);
  // The timeline without its key-frame lists: the stream writes them, as a
  // tree of many key frames holds some forty times their text.
  timeline_->serialize(document, project, false);
  const QDomElement recording = project.lastChildElement(QStringLiteral("timeline"))
                                    .firstChildElement(QStringLiteral("recording"));
  farsight_->serialize(document, project);
  QByteArray bytes;
  QXmlStreamWriter writer(&bytes);
  writer.setCodec("UTF-8");
  writer.setAutoFormatting(indented);
  writer.setAutoFormattingIndent(4);
  writer.writeStartDocument();
  writeTree(writer, project, recording, [&] { timeline_->recording.keyFrameTrack.writeLists(writer); });
  writer.writeEndDocument();
  return bytes;
}

bool ProjectSettings::serialize(QIODevice* device) const {
  if (!device) {
    LLOG(ERROR) << "Invalid file handle: " << static_cast<const void*>(device);
    return false;
  }
  // A document the indentation takes past the load bound is written without
  // it (the same document), so that the program can open what it saved; one
  // beyond the bound even so is not written at all.
  QByteArray bytes = toBytes(true);
  if (bytes.size() > kMaxProjectBytes) bytes = toBytes(false);
  if (bytes.size() > kMaxProjectBytes) {
    LLOG(ERROR) << "project not saved: " << (bytes.size() >> 20) << " MiB is more than the "
                << (kMaxProjectBytes >> 20) << " MiB a project may hold";
    return false;
  }
  return device->write(bytes) == bytes.size();
}

bool ProjectSettings::saveToFile(const QString& path) const {
  QString why;
  return saveToFile(path, why);
}

bool ProjectSettings::saveToFile(const QString& path, QString& why) const {
  why.clear();
  if (path.isEmpty()) {
    why = QStringLiteral("no project file name");
    LLOG(ERROR) << "Failed to save project settings: " << why.toStdString();
    return false;
  }
  // Qt names a write that stopped short (a disk that filled up within it)
  // "Unknown error": the system's reason is errno, taken at the step that
  // failed.
  const auto cause = [](int err, const QString& otherwise) {
    return err != 0 ? QString::fromLocal8Bit(std::strerror(err)) : otherwise;
  };
  QSaveFile file(path);
  errno = 0;
  if (!file.open(QIODevice::WriteOnly)) {
    why = cause(errno, file.errorString());
  } else {
    // Flushed here: a write that stops short (a full disk) shows in flush,
    // while QSaveFile's commit would still put the short file in place.
    errno = 0;
    const bool serialized = serialize(&file);
    const int serializeErrno = errno;
    if (!serialized) {
      // A project over the size limit writes nothing. A write the disk cut
      // short after some bytes is no error to Qt (it answers the bytes
      // written): errno holds the system's reason then.
      if (file.error() != QFileDevice::NoError)
        why = cause(serializeErrno, file.errorString());
      else if (file.pos() > 0)
        why = cause(serializeErrno, QStringLiteral("the project was written short"));
      else
        why = QStringLiteral("the project is larger than a project may be");
      file.cancelWriting();
    } else {
      errno = 0;
      if (!file.flush()) {
        why = cause(errno, file.errorString());
        file.cancelWriting();
      } else {
        errno = 0;
        if (!file.commit()) why = cause(errno, file.errorString());
      }
    }
  }
  if (why.isEmpty()) return true;
  LLOG(ERROR) << "Failed to save project settings: " << path.toLocal8Bit().constData() << ": "
              << why.toLocal8Bit().constData();
  return false;
}

int ProjectSettings::loadFromFile(const QString& path) {
  if (path.isEmpty()) return kUnreadable;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return kUnreadable;
  return deserialize(&file);
}

namespace {

// Whether a project document stays within the bounds the tree reader can
// take: a flat pass that never recurses, refusing a nesting deeper than
// `maxDepth` (the tree reader recurses per level) and any document type (its
// entities could expand without end or reach outside). False with the
// reason; a document that is not well formed is left to the tree reader,
// which refuses it where the error lies.
bool withinProjectBounds(const QByteArray& bytes, int maxDepth, std::string& why) {
  QXmlStreamReader reader(bytes);
  int depth = 0;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement:
        if (++depth > maxDepth) {
          why = "elements nested deeper than " + std::to_string(maxDepth) + " levels";
          return false;
        }
        break;
      case QXmlStreamReader::EndElement:
        --depth;
        break;
      case QXmlStreamReader::DTD:
        why = "a document type declaration";
        return false;
      case QXmlStreamReader::EntityReference:
        why = "an entity reference";
        return false;
      default:
        break;
    }
  }
  return true;
}

// A project document read by a stream into the tree QDomDocument::setContent
// would give (white-space text dropped, no namespace processing), but for the
// key-frame and transition lists of each timeline's recording: those, by far
// the longest part of a large project, are read into lists, as a tree of them
// holds some forty times their text.
struct ProjectTree {
  QDomDocument document;
  // Per timeline element, the lists of its last recording element (each
  // recording read replaces the key frames of the one before).
  std::vector<std::pair<QDomElement, std::vector<KeyFrameTrack::FileList>>> recordings;
};

bool readProjectTree(const QByteArray& bytes, ProjectTree& tree) {
  QXmlStreamReader reader(bytes);
  reader.setNamespaceProcessing(false);
  QDomNode parent;  // null at the top: the document, which exists once it made a node
  const auto append = [&](const QDomNode& node) {
    (parent.isNull() ? static_cast<QDomNode&>(tree.document) : parent).appendChild(node);
  };
  int depth = 0;
  QDomElement timeline;
  size_t recording = SIZE_MAX;  // the entry of the recording element being read
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement: {
        const QString name = reader.qualifiedName().toString();
        if (depth == 3 && recording != SIZE_MAX &&
            (name == QLatin1String("keyframes") || name == QLatin1String("transitions"))) {
          tree.recordings[recording].second.push_back(KeyFrameTrack::readList(reader));
          break;
        }
        ++depth;
        QDomElement element = tree.document.createElement(name);
        for (const QXmlStreamAttribute& attribute : reader.attributes())
          element.setAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
        append(element);
        parent = element;
        if (depth == 2 && name == QLatin1String("timeline")) timeline = element;
        if (depth == 3 && !timeline.isNull() && name == QLatin1String("recording")) {
          if (tree.recordings.empty() || tree.recordings.back().first != timeline)
            tree.recordings.emplace_back(timeline, std::vector<KeyFrameTrack::FileList>());
          recording = tree.recordings.size() - 1;
          tree.recordings[recording].second.clear();
        }
        break;
      }
      case QXmlStreamReader::EndElement:
        if (depth == 3) recording = SIZE_MAX;
        if (depth == 2) timeline = QDomElement();
        --depth;
        parent = depth == 0 ? QDomNode() : parent.parentNode();
        break;
      case QXmlStreamReader::Characters:
        if (reader.isCDATA())
          append(tree.document.createCDATASection(reader.text().toString()));
        else if (!reader.isWhitespace())
          append(tree.document.createTextNode(reader.text().toString()));
        break;
      case QXmlStreamReader::Comment:
        append(tree.document.createComment(reader.text().toString()));
        break;
      case QXmlStreamReader::ProcessingInstruction:
        append(tree.document.createProcessingInstruction(reader.processingInstructionTarget().toString(),
                                                         reader.processingInstructionData().toString()));
        break;
      default:
        break;
    }
  }
  return !reader.hasError();
}

}  // namespace

int ProjectSettings::deserialize(QIODevice* device) {
  if (!device) return kUnreadable;
  QByteArray bytes = device->read(kMaxProjectBytes + 1);
  if (bytes.size() > kMaxProjectBytes) {
    LLOG(ERROR) << "project file refused: larger than " << (kMaxProjectBytes >> 20) << " MiB";
    return kUnreadable;
  }
  std::string why;
  if (!withinProjectBounds(bytes, kMaxProjectDepth, why)) {
    LLOG(ERROR) << "project file refused: " << why;
    return kUnreadable;
  }
  ProjectTree tree;
  if (!readProjectTree(bytes, tree)) return kUnreadable;
  bytes = QByteArray();  // the tree and the lists hold what the parts read
  const QDomElement root = tree.document.documentElement();
  if (root.isNull()) {
    LLOG(ERROR) << "Invalid project file! Please check your project file syntax!";
    return kUnreadable;
  }
  if (!root.hasAttribute(QStringLiteral("version"))) return kUnreadable;
  project_version_ = root.attribute(QStringLiteral("version"));
  // Whatever part of the file is read, the key frames may differ from before.
  keyFramesChanged();
  for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
    const QString tag = child.tagName();
    if (tag == QLatin1String("meta")) {
      if (child.hasAttribute(QStringLiteral("app"))) app_name_ = child.attribute(QStringLiteral("app"));
      if (child.hasAttribute(QStringLiteral("version"))) app_version_ = child.attribute(QStringLiteral("version"));
      if (child.hasAttribute(QStringLiteral("creation_time")))
        creation_time_ = child.attribute(QStringLiteral("creation_time"));
    } else if (tag == QLatin1String("bullet_time")) {
      BulletTimeFields fields{bullet_time_fov_, bullet_time_distance_};
      xml::readFields(child, fields, kBulletTime);
      bullet_time_fov_ = fields.fov;
      bullet_time_distance_ = fields.distance;
    } else if (tag == QLatin1String("file_group") || tag == QLatin1String("preference") ||
               tag == QLatin1String("timeline") || tag == QLatin1String("farsight")) {
      Serializable* part = tag == QLatin1String("preference") ? static_cast<Serializable*>(prefs_.get())
                           : tag == QLatin1String("timeline") ? static_cast<Serializable*>(timeline_.get())
                           : tag == QLatin1String("farsight") ? static_cast<Serializable*>(farsight_.get())
                                                               : nullptr;
      if (!part) {
        if (!file_group_) file_group_ = std::make_shared<SourceFileGroup>();
        part = file_group_.get();
      }
      if (!part->deserialize(child)) return kPartFailed;
      for (auto& [timeline, lists] : tree.recordings)
        if (timeline == child) timeline_->recording.keyFrameTrack.readLists(std::move(lists));
    } else {
      LLOG(WARNING) << "Unknown tag found: " << tag.toUtf8().constData();
    }
  }
  return kReadOk;
}

}  // namespace atelier
