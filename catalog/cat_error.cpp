// The engine error box and the record counter.
#include "catalog/cat_error.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalog/cat_state.h"
#include "db/db.h"
#include "db/db_errors.h"
#include "platform/fat_drive.h"
#include "platform/file_ops.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "screen/kbd.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

const char spinner_chars[5] = "\\|/-";

namespace {

constexpr int kBoxCols = 50;
constexpr int kBoxRows = 4;
constexpr int kBoxCol = 10;
constexpr int kBoxRow = 4;
constexpr int kSpinnerCol = 76;
constexpr int kSpinnerRow = 23;

// True when the catalogue's directory takes no new file (the user may only
// read it): the engine's journal cannot be made there, so every change
// fails with an I/O error although nothing is wrong with the files. A
// probe file is made and removed again; diskette images are not asked.
bool data_directory_read_only() {
  const std::string probe = std::string(data_path) + "\\KORVIL.$$$";
  if (fat_path_on_image(probe)) return false;
  FileOps* ops = file_ops();
  int fd = -1;
  const int rc = ops->open(probe, kFileCreateNew, &fd);
  if (rc == kDosOk) {
    ops->close(fd);
    ops->remove(probe);
  }
  return rc == kDosAccessDenied;
}

}  // namespace

void cat_error_box() {
  // The console bell, twice: the box must be noticed even when looked away.
  plat_beep();
  plat_beep();

  Window* box = nullptr;
  if (win_create(&box, kBoxCols, kBoxRows) < 0) {
    plat_fatal_exit(-1, "\n\nNot enough memory\n");
  }
  ShadowStyle shadow{4, static_cast<int16_t>(scr_attr(clr_black, clr_black)), ' '};
  BorderStyle frame{static_cast<int16_t>(clr_white), static_cast<int16_t>(clr_red), 'S', 'S'};
  win_shadow(box, &shadow, -1, -1, -1);
  win_border(box, &frame, -1, -1, -1, -1);
  win_clear(box, nullptr, clr_white, clr_red, ' ');
  win_puts(box, -1, 0, clr_white, clr_red, "\xB4 ERROR ERROR \xC3");
  win_puts(box, -1, 2, clr_white, clr_red, "\xB4 Press any key \xC3");
  win_show(box, kBoxCol, kBoxRow, 1);
  const bool read_only = (db_errno == kDbErrIo || db_errno == kDbErrReadOnly) && data_directory_read_only();
  win_puts(box, -1, 1, clr_white, clr_red, read_only ? "Data directory is read-only .." : db_error_text(db_errno));
  kbd_getkey();
  win_hide(box);
  win_destroy(&box);
}

std::string cat_count(DbHandle* db, IndexHandle* idx) {
  long count = 0;
  int spin = 0;
  if (idx_first(db, idx) == kDbOk) {
    for (;;) {
      const int r = idx_next(db, idx);
      scr_printf(kSpinnerCol, kSpinnerRow, clr_white, clr_brown, "[%1c]", spinner_chars[spin]);
      spin = (spin + 1) & 3;
      ++count;  // the entry just left
      if (r == kAtEnd) break;
      if (r != kDbOk) {
        // A failed step (or a step back to the beginning, which no forward
        // walk should see) ends the count rather than looping on.
        if (r == kDbFail) cat_error_box();
        break;
      }
    }
  }
  return std::to_string(count);
}

void cat_show_count(DbHandle* db, IndexHandle* idx) {
  record_count = static_cast<int32_t>(std::strtol(cat_count(db, idx).c_str(), nullptr, 10));
  cat_show_mode(record_count, cat_mode_word());
}
