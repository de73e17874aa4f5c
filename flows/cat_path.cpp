// Making the directories along the data path before a catalogue is created.
#include <string>

#include "catalog/cat_state.h"
#include "flows/cat_open.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "screen/kbd.h"
#include "screen/text.h"

namespace {

CatMakePathFn make_path_fn = nullptr;

// Creates one directory unless a directory of that name is already there;
// a failure is told on the message line.
int make_dir(const std::string& dir) {
  DosFileInfo info{};
  const bool ok = dos_file_info(dir, &info) == 0 ? (info.attrib & kDosAttrDirectory) != 0 : dos_mkdir(dir) == 0;
  if (ok) return 0;
  snd_error();
  msg_line("Path not found/Unable to create directory ...");
  kbd_getkey();
  return -1;
}

// Every prefix ending before a backslash (except the drive's "X:"), then the
// whole path: C:\A\B makes C:\A and C:\A\B.
int default_make_path(const char* path) {
  const std::string p = path;
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    if (p[i + 1] == '\\' && p[i] != ':' && p[i] != '\\') {
      if (make_dir(p.substr(0, i + 1)) != 0) return -1;
    }
  }
  if (p.empty() || p.back() == ':' || p.back() == '\\') return 0;
  return make_dir(p);
}

}  // namespace

void cat_set_make_path(CatMakePathFn fn) { make_path_fn = fn; }

int cat_make_path(const char* path) { return make_path_fn ? make_path_fn(path) : default_make_path(path); }
