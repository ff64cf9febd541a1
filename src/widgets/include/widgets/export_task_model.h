// atelier::ExportTaskModel: the rows of the export task list, one per task:
// destination path (the row's key), output size, status and the Operation
// column the delegate draws. The Status cell holds the task state (user
// role), the source path (user role + 3) and, for an ended row, why it ended
// (user role + 4). GUI thread only.
#pragma once

#include <QStandardItemModel>

namespace atelier {

class ExportTaskModel : public QStandardItemModel {
  Q_OBJECT

 public:
  static constexpr int kFileColumn = 0;
  static constexpr int kSizeColumn = 1;
  static constexpr int kStatusColumn = 2;
  static constexpr int kOperationColumn = 3;
  static constexpr int kStateRole = Qt::UserRole;
  static constexpr int kSourceRole = Qt::UserRole + 3;
  // Task state values of the Status cell (none set: Pending).
  static constexpr int kExporting = 0;
  static constexpr int kDone = 1;
  static constexpr int kEnded = 3;  // cancelled, failed or stopped by the user
  // Why an ended row ended (the Status cell's kEndRole).
  static constexpr int kEndRole = Qt::UserRole + 4;
  static constexpr int kFailed = 0;
  static constexpr int kCanceled = 1;

  ExportTaskModel(int rows, int columns, QObject* parent = nullptr) : QStandardItemModel(rows, columns, parent) {}

  // Centred text in every column but the first; the Status text red for an
  // ended task, every other text white.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Rows whose state converts to Done.
  int finishedCount() const;
  // Ended rows that ended for that reason (kFailed or kCanceled).
  int endedCount(int reason) const;
  // The finished rows' files' sizes on disk now, in MiB (0 for a missing file).
  double finishedSizeInMB() const;
  // The state value of a row (invalid for a Pending row).
  QVariant stateOf(int row) const;
};

}  // namespace atelier
