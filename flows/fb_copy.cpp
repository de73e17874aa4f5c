// F2 / F3: the copy and move dialog (destination, the copy-onto-itself
// check, the confirmation) and fb_copy_move, which does the work through
// the platform's DOS file services.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "flows/fb_browse.h"
#include "flows/fb_internal.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "terminal/platform.h"
#include "screen/fld.h"
#include "screen/kbd.h"
#include "screen/text.h"
#include "screen/win.h"

namespace {

// Bytes moved per read and write.
constexpr size_t kCopyChunk = 64 * 1024;
constexpr int kDestWidth = 40;
constexpr int kPromptCol = 3;
constexpr int kPromptRow = 3;
// "DESTINATION path> [" and "              TO> [" are both this long.
constexpr int kPromptLead = 19;

// The failure of a step of fb_copy_move, told on the message line.
int report_error(int code) {
  std::string text = std::string("Error ") + dos_error_text(code) + " ... Press any key";
  fb_report(text.c_str());
  switch (code) {
    case kDosReadFault:
    case kDosWriteFault:
    case kDosDiskFull:
      return -1;
    default:
      return code;
  }
}

// Drive number for dos_disk_free (1 = A:) of a DOS path.
int drive_of(const std::string& path, int* drive) {
  std::string full;
  if (int rc = dos_full_path(path, &full)) return rc;
  *drive = full[0] - 'A' + 1;
  return kDosOk;
}

// The destination the user typed, completed from the source: a missing
// drive or directory is the source's, a missing name and extension too; a
// destination naming an existing directory gets the source's name in it.
std::string complete_destination(const std::string& src, const std::string& typed) {
  const FbPathParts s = fb_split_path(src);
  FbPathParts d = fb_split_path(typed);
  if (d.drive.empty()) d.drive = s.drive;
  if (d.dir.empty()) d.dir = s.dir;
  if (d.name.empty() && d.ext.empty()) {
    d.name = s.name;
    d.ext = s.ext;
  }
  std::string dest = fb_join_path(d);
  DosFileInfo info{};
  if (dos_file_info(dest, &info) == kDosOk && (info.attrib & kDosAttrDirectory)) {
    if (dest.back() != '\\') dest += '\\';
    dest += s.name + s.ext;
  }
  return dest;
}

// A destination that begins with the whole source path, or that leads to
// the same file by another spelling.
bool onto_itself(const std::string& src, const std::string& dest) {
  auto same = [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
  };
  if (dest.size() >= src.size() && std::equal(src.begin(), src.end(), dest.begin(), same)) return true;
  std::string a, b;
  return dos_full_path(src, &a) == kDosOk && dos_full_path(dest, &b) == kDosOk && a == b;
}

void show_template(Window* w) {
  win_puts(w, kPromptCol, kPromptRow, fb_dialog_fg(), fb_dialog_bg(),
           "DESTINATION path> [________________________________________]");
}

void show_destination(Window* w, const std::string& dest) {
  const int room = w->cols - 1 - kPromptCol - kPromptLead;
  win_printf(w, kPromptCol, kPromptRow, fb_dialog_fg(), fb_dialog_bg(), "              TO> [%-*.*s", room, room,
             dest.c_str());
}

enum class Answer { kYes, kNo, kCancel };

Answer ask_correct() {
  msg_line("Is TO correct? <Y/N> ... <ESC> cancels");
  snd_click();
  for (;;) {
    const int key = kbd_getkey();
    if (key == 'Y' || key == 'y') return Answer::kYes;
    if (key == 'N' || key == 'n') return Answer::kNo;
    if (key == kKeyEsc) return Answer::kCancel;
    snd_error();
  }
}

}  // namespace

bool fb_copy_dialog(const DirEntry* e, int mode) {
  if (fb_is_directory(e)) {
    fb_report("Cannot perform this operation on ITEM selected ... Press any key");
    return false;
  }
  const bool move = mode == kFbMove;
  Window* w = fb_dialog_open(65, 7, -1, -1, move ? "\xB4 MOVE FILE \xC3" : "\xB4 COPY FILE \xC3");
  if (!w) return false;
  win_printf(w, -1, 2, fb_dialog_fg(), fb_dialog_bg(), move ? "MOVE <%8.8s.%3.3s>" : "COPY <%8.8s.%3.3s>", e->base,
             e->ext);
  const std::string src = fb_entry_path(e);
  char typed[kDestWidth + 1] = "";
  for (;;) {
    show_template(w);
    msg_line("Enter 'DESTINATION PATH & Filename to copy file TO ...");
    // The field starts right after the bracket (1-based screen position).
    const int code = fld_edit(w->left + kPromptCol + kPromptLead + 1, w->top + kPromptRow + 1, kDestWidth, typed,
                              kFldModeText);
    msg_line("");
    if (code == kFldEsc) break;
    const std::string dest = complete_destination(src, typed);
    if (onto_itself(src, dest)) {
      fb_report("Cannot COPY FILE onto itself ... Press any key");
      continue;
    }
    show_destination(w, dest);
    const Answer answer = ask_correct();
    msg_line("");
    if (answer == Answer::kNo) continue;
    if (answer == Answer::kYes) fb_copy_move(src.c_str(), dest.c_str(), mode);
    break;
  }
  fb_dialog_close(&w);
  return true;
}

int fb_copy_move(const char* src, const char* dst, int mode) {
  if (!src || !dst) return kDosFileNotFound;
  const std::string s = src;
  const std::string d = dst;
  DosFileInfo info{};
  if (int rc = dos_file_info(s, &info)) return report_error(rc);
  int drive = 0;
  if (int rc = drive_of(d, &drive)) return report_error(rc);
  DosDiskFree space{};
  if (int rc = dos_disk_free(drive, &space)) return report_error(rc);
  if (info.size > dos_free_bytes(space)) {
    plat_beep();
    msg_line("Not enough disk space available .. Press any key");
    kbd_getkey();
    msg_line("");
    return -1;
  }

  int rc = dos_copy_file(s, d, kDosCopyNew, kCopyChunk);
  if (rc == kDosFileExists) {
    snd_error();
    char question[kTextFormatBuffer];
    std::snprintf(question, sizeof question, "%s exists .. OVERWRITE? <Y/N> ..", d.c_str());
    msg_line(question);
    const bool replace = kbd_ask_yes_no();
    msg_line("");
    if (!replace) return 0;
    rc = dos_copy_file(s, d, kDosCopyReplace, kCopyChunk);
  }
  if (rc) return report_error(rc);
  if (mode == kFbMove) {
    if (int del = dos_remove(s)) return report_error(del);
  }
  return 0;
}
