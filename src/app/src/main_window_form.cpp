// The main window's form: the menu and action tables applied in order.
#include "app/main_window_form.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <cstring>

namespace atelier {
namespace {

QString tr(const char* text) { return QCoreApplication::translate("CorvanaAtelierClass", text); }

}  // namespace

void MainWindowForm::setupUi(QMainWindow* window) {
  if (window->objectName().isEmpty()) window->setObjectName(QStringLiteral("CorvanaAtelierClass"));
  window->resize(597, 400);
  for (std::size_t i = 0; i < kFormActions.size(); ++i) {
    const FormActionRow& row = kFormActions[i];
    if (row.kind != FormRowKind::Action) continue;
    auto* action = new QAction(window);
    action->setObjectName(QString::fromLatin1(row.objectName));
    action->setCheckable((row.flags & kFormCheckable) != 0);
    action->setChecked((row.flags & kFormChecked) != 0);
    action->setEnabled((row.flags & kFormDisabled) == 0);
    actions_[i] = action;
  }
  menu_bar_ = new QMenuBar(window);
  menu_bar_->setObjectName(QStringLiteral("menuBar"));
  for (const FormMenuRow& row : kFormMenus) {
    QWidget* parent = row.parent == FormMenu::MenuBar ? static_cast<QWidget*>(menu_bar_) : menu(row.parent);
    auto* m = new QMenu(parent);
    m->setObjectName(QString::fromLatin1(row.objectName));
    menus_[static_cast<int>(row.id)] = m;
  }
  window->setMenuBar(menu_bar_);
  status_bar_ = new QStatusBar(window);
  status_bar_->setObjectName(QStringLiteral("statusBar"));
  window->setStatusBar(status_bar_);
  for (const FormMenuRow& row : kFormMenus)
    if (row.parent == FormMenu::MenuBar) menu_bar_->addAction(menu(row.id)->menuAction());
  for (std::size_t i = 0; i < kFormActions.size(); ++i) {
    const FormActionRow& row = kFormActions[i];
    QMenu* target = menu(row.menu);
    switch (row.kind) {
      case FormRowKind::Action: target->addAction(actions_[i]); break;
      case FormRowKind::Separator: target->addSeparator(); break;
      case FormRowKind::Submenu: target->addAction(menu(row.submenu)->menuAction()); break;
    }
  }
  retranslateUi();
}

void MainWindowForm::retranslateUi() {
  for (const FormMenuRow& row : kFormMenus) {
    QMenu* m = menu(row.id);
    m->setTitle(tr(row.title));
    if (*row.statusTip != '\0') m->setStatusTip(tr(row.statusTip));
  }
  for (std::size_t i = 0; i < kFormActions.size(); ++i) {
    const FormActionRow& row = kFormActions[i];
    QAction* action = actions_[i];
    if (action == nullptr) continue;
    action->setText(tr(row.text));
    if ((row.flags & kFormFullScreenKey) != 0)
      action->setShortcuts(fullScreenKeys());
    else
      action->setShortcut(QKeySequence(tr(row.shortcut)));
    if (*row.statusTip != '\0') action->setStatusTip(tr(row.statusTip));
    if (*row.whatsThis != '\0') action->setWhatsThis(tr(row.whatsThis));
  }
}

QList<QKeySequence> MainWindowForm::fullScreenKeys() {
  QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::FullScreen);
  if (keys.isEmpty()) keys << QKeySequence(Qt::Key_F11);
  return keys;
}

QAction* MainWindowForm::action(const char* objectName) const {
  for (std::size_t i = 0; i < kFormActions.size(); ++i)
    if (actions_[i] != nullptr && std::strcmp(kFormActions[i].objectName, objectName) == 0) return actions_[i];
  return nullptr;
}

}  // namespace atelier
