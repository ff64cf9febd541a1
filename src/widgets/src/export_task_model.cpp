/*
 * Supplies the colours, alignment and tallies of the export task table. A row's state and the
 * reason for its end are kept as data roles on its status item, and the counts and the total size
 * are worked out from them by a walk over the rows on each call, with no stored sums to keep in
 * step.
 */
#include "widgets/export_task_model.h"

#include <QColor>

#include "utilities/helpers.h"

namespace atelier {

QVariant ExportTaskModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::TextAlignmentRole && index.column() != kFileColumn) {
    return static_cast<int>(Qt::AlignCenter);
  }
  if (role == Qt::ForegroundRole) {
    const QVariant state = stateOf(index.row());
    // Failed and cancelled rows are both kEnded, so both show red.
    if (index.column() == kStatusColumn && state.isValid() && state.toInt() == kEnded) return QColor(230, 69, 69);
    return QColor(255, 255, 255);
  }
  return QStandardItemModel::data(index, role);
}

QVariant ExportTaskModel::stateOf(int row) const {
  const QStandardItem* status = item(row, kStatusColumn);
  return status ? status->data(kStateRole) : QVariant();
}

int ExportTaskModel::finishedCount() const {
  int count = 0;
  for (int row = 0; row < rowCount(); ++row) count += stateOf(row).toInt() == kDone ? 1 : 0;
  return count;
}

int ExportTaskModel::endedCount(int reason) const {
  int count = 0;
  for (int row = 0; row < rowCount(); ++row) {
    const QStandardItem* status = item(row, kStatusColumn);
    // A missing reason would read as 0 through toInt(), hence the validity check before comparing.
    const QVariant why = status ? status->data(kEndRole) : QVariant();
    count += stateOf(row).toInt() == kEnded && why.isValid() && why.toInt() == reason ? 1 : 0;
  }
  return count;
}

double ExportTaskModel::finishedSizeInMB() const {
  double total = 0;
  for (int row = 0; row < rowCount(); ++row) {
    if (stateOf(row).toInt() != kDone) continue;
    const QStandardItem* file = item(row, kFileColumn);
    if (file) total += util::Helpers::fileSizeInMB(file->text());
  }
  return total;
}

}  // namespace atelier
