// atelier::Serializable: a part of the project file. serialize appends the
// part's elements to the parent node (nothing when the parent is null);
// deserialize reads the part from its node (false for a null node).
#pragma once

#include <QDomDocument>
#include <QDomNode>

namespace atelier {

class Serializable {
 public:
  virtual ~Serializable() = default;
  virtual void serialize(QDomDocument& document, QDomNode& parent) const = 0;
  virtual bool deserialize(const QDomNode& node) = 0;
};

}  // namespace atelier
