// atelier::SourceFileGroup: which files a footage unit consists of (their
// folder, their file names, the footage type), the project file's
// "file_group" element ("count", "type", "folder"; one "file" with "name" per
// file).
//
// Files that are missing when a project is read (a drive unplugged, say) are
// left out of fileNames, logged with a W line and kept aside; the next save
// writes them back, so a project never forgets its files while they are away.
#pragma once

#include <QString>
#include <QStringList>

#include "models/serializable.h"

namespace atelier {

class SourceFileGroup : public Serializable {
 public:
  SourceFileGroup() = default;
  SourceFileGroup(const SourceFileGroup& other) = default;
  SourceFileGroup& operator=(const SourceFileGroup& other) = default;

  void serialize(QDomDocument& document, QDomNode& parent) const override;
  // Appends the names of the files that exist (once each) to fileNames; the
  // list is not cleared first.
  bool deserialize(const QDomNode& node) override;

  // The names read whose files were missing, in file order.
  const QStringList& missingFileNames() const { return missing_; }

  QStringList fileNames;
  QString folder;
  int footageType = 0;

 private:
  QStringList missing_;
};

}  // namespace atelier
