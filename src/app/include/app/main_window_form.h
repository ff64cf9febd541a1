// The main window's form: its menus and actions as one table, applied in
// order. Menus hang on the menu bar or on another menu (Audio under Play,
// Languages under Settings); every action is made with the window as its
// parent, named, given its text, shortcut and tips (translated in the form's
// context "CorvanaAtelierClass") and its check and enabled states.
//
// GUI thread only.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <array>
#include <cstdint>

// Two constant tables, one for menus and one for their entries, hold the whole menu structure, and
// MainWindowForm turns them into Qt objects. The helpers act, sep and sub build entries of one row
// type, so actions, separators and submenus share a single array whose length also sizes the
// form's own storage. Control starts at setupUi; until it has run, the accessors return null
// pointers or have nothing to find. Callers then reach a menu by its FormMenu value and an action
// by the object name written in its row.
class QAction;
class QKeySequence;
class QMainWindow;
class QMenu;
class QMenuBar;
class QStatusBar;

namespace atelier {

// The values double as indexes: File is 0 and Help is 7, which fit the eight slots of
// MainWindowForm's menu array. MenuBar is 8 and stands for the bar itself, so it has to stay last,
// and a new menu goes before it with its own row in kFormMenus.
enum class FormMenu : std::uint8_t { File, Edit, Play, Audio, Settings, Languages, Window, Help, MenuBar };

struct FormMenuRow {
  FormMenu id;
  FormMenu parent;  // MenuBar for a top-level menu
  const char* objectName;
  // An ampersand marks the mnemonic, so "File(&F)" shows F as the key and Alt+F opens the menu.
  const char* title;
  const char* statusTip;
};

// Each value is a single bit, so a row can combine several in one byte; the next free bit is 16.
enum FormActionFlag : std::uint8_t {
  kFormCheckable = 1,
  // Qt lets only checkable actions be checked, so this bit goes together with kFormCheckable, as
  // kOn does below.
  kFormChecked = 2,
  kFormDisabled = 4,
  // The platform's standard full-screen key instead of a written shortcut.
  kFormFullScreenKey = 8,
};

// The kind decides which fields of a row carry meaning: an action uses the texts and flags, a
// separator only its menu, a submenu its menu and the child's id.
enum class FormRowKind : std::uint8_t { Action, Separator, Submenu };

// The strings are plain pointers to literals, which live as long as the program, so rows can be
// copied freely without owning anything. An unused text is "" and not null.
struct FormActionRow {
  FormMenu menu;
  FormRowKind kind;
  const char* objectName;  // the submenu's id for kind Submenu is in `submenu`
  const char* text;
  // Key sequence text such as "Ctrl+Shift+O", or "" for an action without a written key.
  const char* shortcut;
  const char* statusTip;
  const char* whatsThis;
  // A bitwise OR of FormActionFlag values; 0 gives an enabled action that can't be checked.
  std::uint8_t flags;
  // Has meaning only in Submenu rows; act and sep fill it with MenuBar as a placeholder.
  FormMenu submenu;
};

// The rows follow the order of FormMenu, and a parent stands before its child: Play before Audio,
// Settings before Languages. Keep both when adding a menu, because a child can only be attached to
// a menu that already exists.
inline constexpr std::array<FormMenuRow, 8> kFormMenus{{
    {FormMenu::File, FormMenu::MenuBar, "fileMenu", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "File(&F)"), "Files and projects"},
    {FormMenu::Edit, FormMenu::MenuBar, "editMenu", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Edit(&E)"), ""},
    {FormMenu::Play, FormMenu::MenuBar, "playMenu", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Play"), ""},
    {FormMenu::Audio, FormMenu::Play, "audioMenu", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Audio"), ""},
    {FormMenu::Settings, FormMenu::MenuBar, "settingsMenu", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Settings"), ""},
    {FormMenu::Languages, FormMenu::Settings, "languagesMenu", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Languages"), ""},
    {FormMenu::Window, FormMenu::MenuBar, "windowMenu", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Window"), ""},
    {FormMenu::Help, FormMenu::MenuBar, "helpMenu", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Help(&H)"), ""},
}};

namespace form_rows {
// The optional arguments are positional, so a row that needs flags but no shortcut or tips still
// writes three empty strings before them, as the panel rows of the Window menu do.
constexpr FormActionRow act(FormMenu m, const char* name, const char* text, const char* shortcut = "",
                            const char* tip = "", const char* whats = "", std::uint8_t flags = 0) {
  return {m, FormRowKind::Action, name, text, shortcut, tip, whats, flags, FormMenu::MenuBar};
}
constexpr FormActionRow sep(FormMenu m) {
  return {m, FormRowKind::Separator, "", "", "", "", "", 0, FormMenu::MenuBar};
}
// Places child at this point among the entries of m. The child's title comes from its own row in
// kFormMenus, whose parent has to name the same m: sub(M::Play, M::Audio) matches Audio's parent
// Play and puts Audio between Play/Pause and Loop Playback.
constexpr FormActionRow sub(FormMenu m, FormMenu child) {
  return {m, FormRowKind::Submenu, "", "", "", "", "", 0, child};
}
}  // namespace form_rows

// Built by a lambda called on the spot, which keeps the short names M and kOn out of the namespace
// while the result stays a compile-time constant.
inline constexpr auto kFormActions = [] {
  using namespace form_rows;
  using M = FormMenu;
  // 1 | 2 = 3, a checkable action that starts checked. The "No active project" row adds
  // kFormDisabled for 7, so it shows its check mark but can't be clicked.
  constexpr std::uint8_t kOn = kFormCheckable | kFormChecked;
  // The array's length is deduced from the rows, so adding one needs no count changed. Each row
  // names its own menu, which is why Audio's rows can stand between Play's; only the order within
  // one menu matters to the user.
  return std::array{
      act(M::File, "action_open_file", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Open Files(&O)..."), "Ctrl+O", "Open media files or project files"),
      act(M::File, "action_open_folder", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Open Folder..."), "Ctrl+Shift+O"),
      sep(M::File),
      act(M::File, "action_file_properties", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "File Properties..."), "Ctrl+I", "Inspect file properties"),
      sep(M::File),
      act(M::File, "action_export", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Export(&B)..."), "Ctrl+B", "", "start to export clips including in the timeline"),
      act(M::File, "action_batch_exporting", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Batch Export..."), "", "Batch Exporting",
          "Batch exporting for all selected footages"),
      act(M::File, "action_export_progress", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Export Progress"), "Ctrl+P"),
      act(M::File, "action_close_file", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Close"), "Ctrl+W", "Close current working project"),
      sep(M::File),
      act(M::File, "action_exit", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Quit(&Q)"), "Ctrl+Q", "", "Quit this program"),

      act(M::Edit, "action_add_keyframe", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Add Keyframe"), "Ctrl+K", "Add keyframe right at the playhead"),
      act(M::Edit, "action_copy_keyframe", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Copy Keyframe"), "Ctrl+C", "Copy selected keyframe in timeline"),
      act(M::Edit, "action_paste_keyframe", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Paste Keyframe"), "Ctrl+V", "Paste keyframe right at the playhead"),
      act(M::Edit, "action_delete_keyframe", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Delete Keyframe"), "", "Delete selected keyframe from timeline"),
      act(M::Edit, "action_clear_all", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Clear All"), "", "clear all keyframes and transitions"),
      act(M::Edit, "actionReset_play_rate", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Reset play rate"), "Ctrl+R"),
      sep(M::Edit),
      act(M::Edit, "action_jump_to_start", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Jump to Trim Start"), "[", "Jump to the beginning of trim range"),
      act(M::Edit, "action_jump_to_end", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Jump to Trim End"), "]", "Jump to the end of trim range"),
      act(M::Edit, "action_mark_as_trim_start", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Mark as Trim Start"), "Ctrl+[", "Mark as the beginning of trim range"),
      act(M::Edit, "action_mark_as_trim_end", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Mark as Trim End"), "Ctrl+]", "Mark as the end of trim range"),
      sep(M::Edit),
      act(M::Edit, "action_zoom_in", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Zoom In"), "Ctrl+="),
      act(M::Edit, "action_zoom_out", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Zoom Out"), "Ctrl+-"),
      sep(M::Edit),
      act(M::Edit, "action_take_snapshot", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Take snapshot"), "Ctrl+T", "Take snapshot to save as file"),

      act(M::Play, "action_play_pause", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Play/Pause"), "Space", "play or pause player"),
      sub(M::Play, M::Audio),
      act(M::Audio, "action_level_up", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Level Up"), "Ctrl+Up"),
      act(M::Audio, "action_level_down", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Level Down"), "Ctrl+Down"),
      act(M::Audio, "action_mute", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Mute"), "Ctrl+M"),
      act(M::Play, "action_loop_playback", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Loop Playback"), "", "Check to loop playback", "", kOn),
      act(M::Play, "action_forward_one_frame", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Forward One Frame"), "Right"),
      act(M::Play, "action_back_one_frame", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Back One Frame"), "Left"),
      act(M::Play, "action_forward_ten_frame", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Forward Ten Frame"), "Shift+Right"),
      act(M::Play, "action_back_ten_frame", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Back Ten Frame"), "Shift+Left"),

      act(M::Settings, "action_show_status_bar", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Show Status Bar"), "", "show status bar", "", kOn),
      sub(M::Settings, M::Languages),
      act(M::Settings, "action_preference_settings", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Preferences..."), "Ctrl+Shift+P"),
      sep(M::Settings),
      act(M::Settings, "action_log_directory", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Log Directory"), "Ctrl+Shift+L",
          "open directory containing log files and crash dumps"),

      act(M::Window, "action_stitching_panel", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Stitching Panel"), "", "", "", kOn),
      act(M::Window, "action_timeline_panel", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Timeline Panel"), "", "", "", kOn),
      act(M::Window, "action_footages_panel", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Footages Panel"), "", "", "", kOn),
      sep(M::Window),
      act(M::Window, "action_full_screen", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Enter Full Screen"), "", "", "", kFormFullScreenKey),
      sep(M::Window),
      act(M::Window, "action_no_active_project", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "No active project"), "", "", "", kOn | kFormDisabled),

      sep(M::Help),
      act(M::Help, "action_official_website", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Official Website..."), "", "go to our official website"),
      act(M::Help, "action_recording_tutorial", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Recording Tutorial"), "",
          "Learn more about how to record creative content with Atelier"),
      act(M::Help, "action_user_faq", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "User FAQ")),
      sep(M::Help),
      act(M::Help, "action_about", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "About Corvana Atelier")),
      act(M::Help, "action_check_updates", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Check for Updates...")),
      sep(M::Help),
      act(M::Help, "action_report_problem", QT_TRANSLATE_NOOP("CorvanaAtelierClass", "Report a Problem..."), "", "", "Report problem to help us to improve."),
  };
}();

// The form of one window: made by setupUi, owned by the window.
class MainWindowForm {
 public:
  // Names the window "CorvanaAtelierClass" when it has no name yet, sizes it
  // 597 x 400, makes the menu bar, the menus and the actions in table order
  // and the status bar, then sets the translated texts.
  void setupUi(QMainWindow* window);

  // Takes the objectName of an Action row exactly as the table spells it; "actionReset_play_rate"
  // lacks the underscore that follows "action" in the others. Separators and submenus have empty
  // names and can't be told apart this way.
  QAction* action(const char* objectName) const;
  // The id indexes the array directly and unchecked, so it must be a real menu: MenuBar would read
  // one past the end.
  QMenu* menu(FormMenu id) const { return menus_[static_cast<int>(id)]; }
  QMenuBar* menuBar() const { return menu_bar_; }
  QStatusBar* statusBar() const { return status_bar_; }
  // The platform's standard full-screen keys; F11 where the platform has
  // none (X11 outside KDE and GNOME), the key such desktops' programs use.
  static QList<QKeySequence> fullScreenKeys();

 private:
  // Receives no window, so it can reach the menus and actions only through the members below,
  // which have to be filled first.
  void retranslateUi();

  // The form has no destructor that deletes these objects, so the pointers must not be used once
  // the window is gone.
  std::array<QMenu*, kFormMenus.size()> menus_{};
  // Sized by the whole table, so separator and submenu rows count towards the length too.
  std::array<QAction*, kFormActions.size()> actions_{};
  QMenuBar* menu_bar_ = nullptr;
  QStatusBar* status_bar_ = nullptr;
};

}  // namespace atelier
