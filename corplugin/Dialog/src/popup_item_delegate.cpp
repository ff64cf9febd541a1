/*
 * Gives combo box rows a fixed height while keeping the width Qt computes for them.
 */
#include "popup_item_delegate.h"

namespace importer_menu {

QSize PopupItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(kRowHeight);
  return size;
}

}  // namespace importer_menu
