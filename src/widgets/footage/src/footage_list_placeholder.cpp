/*
 * Wraps the generated form of the placeholder shown for a footage list: the import button's click
 * leaves as importClicked, and accessors expose the button and the hint label for outside changes.
 */
#include "widgets/footage/footage_list_placeholder.h"

#include "ui_footage_list_placeholder.h"

namespace atelier {

// The clicked connection needs the button that setupUi creates, so it comes after that call.
// Before setupUi the form's widget pointers are not set.
FootageListPlaceHolder::FootageListPlaceHolder(QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::placeholder>()) {
  setObjectName("footageListPlaceHolder");
  ui_->setupUi(this);
  connect(ui_->toolButton_import, &QToolButton::clicked, this, &FootageListPlaceHolder::importClicked);
}

FootageListPlaceHolder::~FootageListPlaceHolder() = default;

QToolButton* FootageListPlaceHolder::importButton() const { return ui_->toolButton_import; }

QLabel* FootageListPlaceHolder::hintLabel() const { return ui_->image; }

}  // namespace atelier
