// korvil.ini and the "Set new path for database" dialog.
#include "app/config.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/status.h"
#include "platform/dos_dir.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"
#include "print/prn.h"
#include "screen/fld.h"
#include "screen/kbd.h"
#include "screen/menu.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

std::string ini_path;
char cfg_drive_answer[2] = "";
char cfg_path_answer[kPathFieldWidth + 1] = "";

namespace {

// The start-up directory as korvil.ini's directory ("C:" for a root).
std::string g_start_directory;

// korvil.ini is one short line; anything past this is not read.
constexpr size_t kIniReadLimit = 4096;

// The whole of korvil.ini (up to the read limit): 0, or a DOS error code
// when it cannot be opened.
int read_ini(std::string* text) {
  text->clear();
  FileOps* ops = file_ops();
  int fd = -1;
  const int rc = ops->open(ini_path, kFileOpenRead, &fd);
  if (rc != kDosOk) return rc;
  char buffer[512];
  int64_t offset = 0;
  while (text->size() < kIniReadLimit) {
    size_t got = 0;
    if (ops->read_at(fd, offset, buffer, sizeof buffer, &got) != kDosOk || got == 0) break;
    text->append(buffer, got);
    offset += static_cast<int64_t>(got);
  }
  ops->close(fd);
  if (text->size() > kIniReadLimit) text->resize(kIniReadLimit);
  return kDosOk;
}

// Copies path into data_path when it is a usable setting.
bool set_data_path(const std::string& path) {
  if (path.empty() || path.size() >= sizeof data_path) return false;
  for (char c : path)
    if (static_cast<unsigned char>(c) < 32) return false;
  std::memcpy(data_path, path.c_str(), path.size() + 1);
  return true;
}

const char* dos_error_text(int code) {
  switch (code) {
    case kDosInvalidDrive: return "Invalid drive";
    case kDosPathNotFound: return "Path not found";
    case kDosNotReady: return "Drive not ready";
    case kDosAccessDenied: return "Access denied";
    default: return "General failure";
  }
}

void blank_bottom_bar_message() {
  if (app_bottom_bar && app_bottom_bar->level) win_refresh(app_bottom_bar);
}

}  // namespace

void cfg_save() {
  FileOps* ops = file_ops();
  ops->remove(ini_path);
  int fd = -1;
  bool ok = ops->open(ini_path, kFileCreate, &fd) == kDosOk;
  if (ok) {
    char numbers[32];
    std::snprintf(numbers, sizeof numbers, " %i %i", printer_no, label_type);
    const std::string text = std::string(data_path) + numbers;
    ok = ops->write_at(fd, 0, text.data(), text.size()) == kDosOk;
    ok = ops->close(fd) == kDosOk && ok;
  }
  if (!ok) {
    const std::string message = "Error in write file " + ini_path + "\n";
    app_exit(kExitFailure, message.c_str());
  }
}

void cfg_reset() {
  ini_path.clear();
  g_start_directory.clear();
}

void cfg_load() {
  printer_no = 0;
  label_type = 0;
  // The start-up directory is asked for once per run: "Set new path for
  // database" may have entered other directories since, and korvil.ini must
  // stay where it was found.
  if (g_start_directory.empty()) {
    const int drive = dos_get_drive();
    std::string dir;
    const int rc = dos_get_cwd(drive, &dir);
    if (rc != kDosOk) {
      const std::string message = std::string("Cannont find path: ") + dos_error_text(rc) + "\n";
      app_exit(kExitFailure, message.c_str());
    }
    // "C:\" + directory, one trailing backslash removed: the root gives "C:".
    g_start_directory = std::string(1, static_cast<char>('A' + drive)) + ":\\" + dir;
    if (g_start_directory.back() == '\\') g_start_directory.pop_back();
  }
  const std::string& start = g_start_directory;
  ini_path = start + "\\korvil.ini";
  // A start-up directory too long for the data path leaves the catalogue in
  // the drive's root; korvil.ini still sits in the start-up directory.
  if (!set_data_path(start)) set_data_path(start.substr(0, 2));

  if (!file_ops()->exists(ini_path)) cfg_save();
  std::string text;
  if (read_ini(&text) != kDosOk) {
    snd_error();
    msg_line("Cannot open Korvil.ini file ... Aborting");
    kbd_getkey();
    app_exit(kExitFailure, nullptr);
  }
  const CfgIniLine line = cfg_parse_ini(text);
  if (line.have_path) set_data_path(line.path);
  if (line.have_printer) printer_no = line.printer;
  if (line.have_label) label_type = line.label;

  if (current_drive == 1 && drive_count >= 2 && data_path[0] != 'A' && data_path[0] < 'C') {
    data_path[0] = 'B';
    cfg_save();
  }
  cat_make_base_name();
  if (printer_no < 0 || printer_no > 3) printer_no = 0;
  if (label_type < 0 || label_type > 2) label_type = 0;
  prn_select(printer_no, label_type);
  app_status_path();
}

int cfg_make_dir(const char* directory) {
  if (dos_chdir(directory) == kDosOk) return 0;
  if (dos_mkdir(directory) == kDosOk) return 0;
  snd_error();
  if (app_bottom_bar && app_bottom_bar->level) win_hide(app_bottom_bar);
  msg_line("Path not found/Unable to create directory ...");
  kbd_getkey();
  if (app_bottom_bar && !app_bottom_bar->level) win_show(app_bottom_bar, 0, kBottomBarRow, 1);
  return -1;
}

int cfg_make_path(const char* path) {
  const size_t n = std::strlen(path);
  for (size_t i = 0; i + 1 < n; ++i) {
    if (path[i + 1] == '\\' && path[i] != ':') {
      const std::string prefix(path, i + 1);
      if (cfg_make_dir(prefix.c_str()) != 0) {
        snd_error();
        return -1;
      }
    }
  }
  return cfg_make_dir(path);
}

namespace {

constexpr int kDialogCols = 50;
constexpr int kDialogRows = 9;
constexpr int kDialogRow = 8;
constexpr int kFieldCol = 24;
constexpr int kDriveRow = 2;
constexpr int kPathRow = 3;

BorderStyle g_dialog_frame = {0, 15, 'S', 'S'};
ShadowStyle g_dialog_drop = {3, 0, 219};

void close_dialog(Window** w) {
  if ((*w)->level) win_hide(*w);
  win_destroy(w);
  scr_cursor(0);
}

// fld_edit takes 1-based screen positions; the field's text starts one
// cell after its bracket.
int edit_field(Window* w, int row, int width, char* buffer, int mode) {
  return fld_edit(w->left + kFieldCol + 1 + 1, w->top + row + 1, width, buffer, mode);
}

}  // namespace

int cfg_path_dialog() {
  scr_cursor(1);
  Window* w = nullptr;
  if (win_create(&w, kDialogCols, kDialogRows) < 1) {
    if (w) win_destroy(&w);
    snd_error();
    msg_line("Cannot allocate more memory ... Press any key");
    kbd_getkey();
    blank_bottom_bar_message();
    scr_cursor(0);
    return -1;
  }
  win_shadow(w, &g_dialog_drop, -1, -1, g_dialog_drop.ch);
  win_border(w, &g_dialog_frame, -1, -1, -1, -1);
  win_clear(w, nullptr, clr_black, clr_white, ' ');
  win_puts(w, 4, kDriveRow, clr_black, clr_white, "Enter drive letter: ");
  win_puts(w, 8, kPathRow, clr_black, clr_white, "Enter pathname: ");
  std::string rule = "\xCC" + std::string(47, '\xCD') + "\xB9";
  win_puts(w, 1, 5, clr_black, clr_white, rule.c_str());
  win_puts(w, -1, 6, clr_black, clr_white, "ESC>Quit                      <ENTER>Continue");

  for (;;) {
    // A long data path is cut so the line stays inside the frame.
    std::string current = std::string("Current path = ") + data_path;
    // (centred on the whole window: the shadow and the frame take two
    // columns on the left, so two are kept free on each side).
    const size_t room = static_cast<size_t>(kDialogCols - 4);
    if (current.size() > room) current.resize(room);
    win_puts(w, -1, 1, clr_black, clr_white, current.c_str());
    win_puts(w, kFieldCol, kDriveRow, clr_white, clr_blue, "[_]");
    if (!w->level) win_show(w, -1, kDialogRow, 1);

    for (;;) {
      const int code = edit_field(w, kDriveRow, 1, cfg_drive_answer, kFldModeName);
      if (code == kFldEsc) {
        close_dialog(&w);
        return -1;
      }
      if (cfg_drive_answer[0] == '\0') {
        snd_error();
        continue;
      }
      if (code == kFldUp) {
        snd_click();
        continue;
      }
      break;
    }

    win_puts(w, kFieldCol, kPathRow, clr_white, clr_blue, "[_____________________]");
    for (;;) {
      const int code = edit_field(w, kPathRow, kPathFieldWidth, cfg_path_answer, kFldModeText);
      if (code == kFldEsc) {
        close_dialog(&w);
        return -1;
      }
      if (code == kFldDown) {
        snd_click();
        continue;
      }
      if (code == kFldUp) break;  // back to the drive letter
      close_dialog(&w);
      return 0;
    }
  }
}

void cfg_set_data_path() {
  cfg_drive_answer[0] = '\0';
  cfg_path_answer[0] = '\0';
  for (;;) {
    std::string text;
    if (read_ini(&text) != kDosOk) {
      cfg_load();
      if (read_ini(&text) != kDosOk) return;
    }
    const CfgIniLine line = cfg_parse_ini(text);
    if (line.have_printer && line.printer >= 0 && line.printer <= 3) printer_no = line.printer;

    if (cfg_path_dialog() != 0) {
      cfg_load();
      return;
    }
    std::string typed = cfg_path_answer;
    if (!typed.empty() && typed.back() == '\\') typed.pop_back();
    std::string path = std::string(1, cfg_drive_answer[0]) + ":";
    if (typed.empty() || typed[0] != '\\') path += '\\';
    path += typed;
    if (cfg_make_path(path.c_str()) != 0) continue;
    if (!path.empty() && path.back() == '\\') path.pop_back();
    set_data_path(path);
    cat_make_base_name();
    app_status_path();
    scr_cursor(0);
    cfg_save();
    return;
  }
}
