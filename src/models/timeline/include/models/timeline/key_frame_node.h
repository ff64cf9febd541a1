// The rows of the timeline's key-frame strip: a point per shown key frame and
// a line per transition between two neighbouring points, placed in ruler
// pixels. They carry only what the strip draws and what its model needs to
// find its rows again; no camera data.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

namespace atelier {

class KeyFrameNode {
 public:
  // The strip's row kinds (the QML delegate's kPoint, kLine, kPointSubstitute,
  // kLineSubstitute).
  enum Type { kPoint = 0, kLine = 1, kPointSubstitute = 2, kLineSubstitute = 3 };

  KeyFrameNode(QString name, int type) : name(std::move(name)), type(type) {}
  virtual ~KeyFrameNode() = default;
  virtual int64_t start() const = 0;
  virtual int64_t end() const = 0;

  // A point's key-frame id; a line's two ids joined by "-".
  QString name;
  int type;
  // The key frame whose view a new key frame takes over (empty otherwise).
  QString source;
  std::shared_ptr<KeyFrameNode> prevLine;
  std::shared_ptr<KeyFrameNode> nextLine;
};

class PointNode : public KeyFrameNode {
 public:
  PointNode(QString name, int type, int64_t position)
      : KeyFrameNode(std::move(name), type), position(position) {}
  PointNode(QString name, int type, int position)
      : KeyFrameNode(std::move(name), type), position(static_cast<int64_t>(position)) {}
  int64_t start() const override { return position; }
  int64_t end() const override { return position; }
  void setPosition(int64_t value) { position = value; }

  int64_t position;
};

class LineNode : public KeyFrameNode {
 public:
  LineNode(QString name, int type, int64_t startPosition, int64_t endPosition)
      : KeyFrameNode(std::move(name), type),
        startPosition(startPosition),
        endPosition(endPosition) {}
  int64_t start() const override { return startPosition; }
  int64_t end() const override { return endPosition; }

  int64_t startPosition;
  int64_t endPosition;
};

}  // namespace atelier
