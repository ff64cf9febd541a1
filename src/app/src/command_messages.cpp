// The command boxes of the main window, shown from their one table.
#include "app/command_messages.h"

#include <QCoreApplication>

#include "widgets/custom_message_box.h"

namespace atelier {
namespace {

// Compares each row's id with its position at compile time, since the table is indexed by id: two
// swapped rows stop the build instead of showing the wrong box.
constexpr bool rowsInIdOrder() {
  for (std::size_t i = 0; i < kCommandMessages.size(); ++i)
    if (static_cast<std::size_t>(kCommandMessages[i].id) != i) return false;
  return true;
}
static_assert(rowsInIdOrder(), "kCommandMessages is indexed by CommandMessageId");

}  // namespace

QString commandMessageText(CommandMessageId id) {
  // Looked up at each call, so the text follows the translator installed at that moment.
  return QCoreApplication::translate(kCommandMessageContext, commandMessage(id).text);
}

QMessageBox::StandardButton showCommandMessage(QWidget* parent, CommandMessageId id) {
  const CommandMessage& row = commandMessage(id);
  const QString text = commandMessageText(id);
  switch (row.kind) {
    case CommandBoxKind::Critical: return CustomMessageBox::critical(parent, text, row.buttons, row.defaultButton);
    case CommandBoxKind::Information:
      return CustomMessageBox::information(parent, text, row.buttons, row.defaultButton);
    case CommandBoxKind::Question: return CustomMessageBox::question(parent, text, row.buttons, row.defaultButton);
    // Leaves the switch for the warning call below it, which also gives a kind outside the four
    // cases a box.
    case CommandBoxKind::Warning: break;
  }
  return CustomMessageBox::warning(parent, text, row.buttons, row.defaultButton);
}

}  // namespace atelier
