// The list delegate of the settings window's combo box: rows 25 pixels high.
#pragma once

#include <QStyledItemDelegate>

namespace importer_menu {

class PopupItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static constexpr int kRowHeight = 25;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace importer_menu
