// atelier::FlatItemModel: the shape the timeline's item models share, one
// column of rows under the root and nothing below a row (so that views and
// Qt's model checker see a plain list); each row's index carries the internal
// id -1. A model gives its row count through itemCount.
#pragma once

#include <QAbstractItemModel>

namespace atelier {

class FlatItemModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  using QAbstractItemModel::QAbstractItemModel;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override {
    if (parent.isValid() || row < 0 || column != 0 || row >= itemCount()) return QModelIndex();
    return createIndex(row, column, static_cast<quintptr>(-1));
  }
  QModelIndex parent(const QModelIndex&) const override { return QModelIndex(); }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : itemCount();
  }
  int columnCount(const QModelIndex& = QModelIndex()) const override { return 1; }

 protected:
  virtual int itemCount() const = 0;
};

}  // namespace atelier
