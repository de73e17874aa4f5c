// F10 and F8: running the selected program or batch file, and the DOS shell,
// each with the terminal handed over on a blank screen.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "flows/fb_browse.h"
#include "flows/fb_internal.h"
#include "platform/dos_path.h"
#include "platform/exec.h"
#include "terminal/platform.h"
#include "screen/child.h"
#include "screen/fld.h"
#include "screen/kbd.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

namespace {

constexpr int kArgsWidth = 36;

Window* g_blank = nullptr;
uint16_t g_saved[kScreenRows][kScreenCols];

enum class Kind { kProgram, kBatch, kOther };

bool ext_is(const DirEntry* e, const char* ext) {
  const char* a = e->ext;
  for (; *a && *ext; ++a, ++ext)
    if (std::toupper(static_cast<unsigned char>(*a)) != *ext) return false;
  return *a == '\0' && *ext == '\0';
}

Kind kind_of(const DirEntry* e) {
  if (ext_is(e, "COM") || ext_is(e, "EXE")) return Kind::kProgram;
  if (ext_is(e, "BAT")) return Kind::kBatch;
  return Kind::kOther;
}

// The file's directory as dos_chdir takes it: without its final backslash
// unless it is the root.
std::string directory_of(const FbPathParts& parts) {
  std::string dir = parts.dir;
  if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
  return parts.drive + dir;
}

// The typed arguments split into words as a shell splits them, without
// running one: blanks separate words; '...' is taken as it stands; in
// "..." a backslash keeps its meaning only before $ ` " and \; outside
// quotes a backslash takes the next character as it is. Nothing is
// expanded. A quote left open runs to the end of the text.
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\'') {
      for (++i; i < text.size() && text[i] != '\''; ++i) word += text[i];
    } else if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && std::strchr("$`\"\\", text[i + 1])) ++i;
        word += text[i];
      }
    } else if (c == '\\' && i + 1 < text.size()) {
      word += text[++i];
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// Asks for the program's arguments on the message line; false for Esc.
bool ask_arguments(std::vector<std::string>* words) {
  msg_line("Command line arguments/<ENTER> = None: ");
  snd_click();
  scr_puts(40, kMsgTextRow, clr_black, clr_white, "[____________________________________]");
  char args[kArgsWidth + 1] = "";
  const int code = fld_edit(42, kMsgTextRow + 1, kArgsWidth, args, kFldModeVerbatim);
  msg_line("");
  if (code == kFldEsc) return false;
  *words = split_words(args);
  return true;
}

}  // namespace

int fb_blank_screen() {
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c) g_saved[r][c] = scr_get_cell(c, r);
  if (win_create(&g_blank, kScreenCols, kScreenRows) < 1) {
    fb_no_memory();
    return -1;
  }
  win_clear(g_blank, nullptr, clr_lightgrey, clr_black, ' ');
  win_show(g_blank, 0, 0, 1);
  return 0;
}

void fb_restore_screen() {
  if (g_blank) win_destroy(&g_blank);
  scr_set_blink(0);
  for (int r = 0; r < kScreenRows; ++r) scr_put_cells(0, r, g_saved[r], kScreenCols);
}

void fb_dos_shell() {
  if (fb_blank_screen() != 0) return;
  scr_dos_shell("\nType 'EXIT' to return to Korvil\n");
  fb_restore_screen();
}

void fb_run(const DirEntry* e) {
  if (fb_is_directory(e)) {
    fb_report("Cannot EXECUTE a sub-directory!  Press any key");
    return;
  }
  const Kind kind = kind_of(e);
  if (kind == Kind::kOther) {
    fb_report("Not an EXECUTABLE file ... Press any key");
    return;
  }
  const FbPathParts parts = fb_split_path(fb_path);
  const std::string dir = directory_of(parts);
  if (dos_chdir(dir) != kDosOk) {
    fb_report("Problem in changing to directory ... Press any key");
    return;
  }
  std::vector<std::string> words;
  if (kind == Kind::kProgram && !ask_arguments(&words)) return;

  // The file and its directory on the host; a name that does not resolve
  // cannot be started.
  std::string host, host_dir;
  const bool found = dos_to_host(fb_entry_path(e), &host) == kDosOk && dos_to_host(dir, &host_dir) == kDosOk;
  if (fb_blank_screen() != 0) return;
  int status = -1;
  if (found && kind == Kind::kProgram) {
    std::vector<const char*> argv = {host.c_str()};
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    status = scr_run_child({host.c_str(), argv.data(), host_dir.c_str()}, nullptr, true);
  } else if (found) {
    const char* argv[] = {kPlatBatchShell, host.c_str(), nullptr};
    status = scr_run_child({kPlatBatchShell, argv, host_dir.c_str()}, nullptr, true);
  }
  if (status < 0)
    fb_report(kind == Kind::kProgram ? "Error in execution of child process ... Press any key"
                                     : "Unable to execute Command.com... Press any key");
  scr_cursor(0);
  fb_restore_screen();
}
