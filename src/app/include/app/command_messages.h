// The boxes with which the main window's file, export and language commands
// refuse, fail or ask, written once as data: the box kind, the text (in the
// window's translation context "atelier::CorvanaAtelier"), the buttons and
// the default button. The commands show them through showCommandMessage and
// the tests read the same rows, so a text is never typed twice.
//
// GUI thread only.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "models/analytics/track_event.h"

class QWidget;

namespace atelier {

// The common message box's four kinds.
enum class CommandBoxKind : std::uint8_t { Critical, Information, Question, Warning };

enum class CommandMessageId : std::uint8_t {
  // Export of a file that vanished between the selection and the command.
  FileVanished,
  // Export in the key-frame reframing mode of a file that is not 2:1.
  NoScreenCapture,
  // Export of a photo without camera metadata.
  NoExtraMetadata,
  // A single export whose destination the task list holds already.
  TaskExists,
  // A help page whose host this build does not know.
  PageNotConfigured,
};

struct CommandMessage {
  CommandMessageId id;
  CommandBoxKind kind;
  const char* text;  // untranslated, as the translators see it
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton;
};

inline constexpr const char* kCommandMessageContext = "atelier::CorvanaAtelier";

inline constexpr std::array<CommandMessage, 5> kCommandMessages{{
    {CommandMessageId::FileVanished, CommandBoxKind::Critical,
     QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "The file doesn't exist in file system!"), QMessageBox::Ok,
     QMessageBox::NoButton},
    {CommandMessageId::NoScreenCapture, CommandBoxKind::Warning,
     QT_TRANSLATE_NOOP("atelier::CorvanaAtelier",
                       "This file doesn't support screen capture\n as its aspect ratio doesn't equal 2:1."),
     QMessageBox::Ok, QMessageBox::NoButton},
    {CommandMessageId::NoExtraMetadata, CommandBoxKind::Warning,
     QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "The file can't be exported\n as it doesn't contain extra metadata!"),
     QMessageBox::Ok, QMessageBox::NoButton},
    {CommandMessageId::TaskExists, CommandBoxKind::Question,
     QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "The task already exists! Do you want to export again?"),
     QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok},
    {CommandMessageId::PageNotConfigured, CommandBoxKind::Information,
     QT_TRANSLATE_NOOP("atelier::CorvanaAtelier", "This page is not configured in this build."), QMessageBox::Ok,
     QMessageBox::NoButton},
}};

constexpr const CommandMessage& commandMessage(CommandMessageId id) {
  return kCommandMessages[static_cast<std::size_t>(id)];
}

// The row's text in the window's context.
QString commandMessageText(CommandMessageId id);

// The value of a usage-event name of the event table; -1 for another name.
namespace command_events {
#define ATELIER_COMMAND_EVENT_NAME(text) text,
inline constexpr std::string_view kNames[] = {ATELIER_TRACK_EVENT_NAMES(ATELIER_COMMAND_EVENT_NAME)};
#undef ATELIER_COMMAND_EVENT_NAME
}  // namespace command_events

constexpr int usageEventCode(std::string_view name) {
  for (std::size_t i = 0; i < std::size(command_events::kNames); ++i)
    if (command_events::kNames[i] == name) return static_cast<int>(i);
  return -1;
}

// Shows the row's box modally over parent, titled with the application
// name; the button pressed (the escape button when closed without one).
QMessageBox::StandardButton showCommandMessage(QWidget* parent, CommandMessageId id);

}  // namespace atelier
