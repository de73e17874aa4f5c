// The database utilities and their windows.
#include "catalog/util.h"

#include <cstdio>
#include <string>

#include "catalog/cat_error.h"
#include "catalog/cat_schema.h"
#include "catalog/cat_state.h"
#include "catalog/rebuild_note.h"
#include "db/db.h"
#include "db/db_errors.h"
#include "platform/platform.h"
#include "screen/kbd.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

// Rebuilds the catalogue's index or data file, and creates or destroys the catalogue, showing
// progress and warnings in four windows that are made once and then shown and hidden. A data
// rebuild copies the records into the scratch database, swaps it with the catalogue and then runs
// the same index rebuild as the index menu entry. The note from rebuild_note.cpp brackets the
// swap, so its steps must keep their order. The window pointers are shared by the whole module,
// and the progress functions do nothing while the status window is null.
Window* util_status_window = nullptr;
Window* util_interrupt_window = nullptr;
Window* util_rebuild_window = nullptr;
Window* util_destroy_window = nullptr;
Window* util_menu_window = nullptr;

namespace {

constexpr int kStatusCols = 41, kStatusRows = 8, kStatusRow = 6;
constexpr int kInterruptCols = 24, kInterruptRows = 4, kInterruptRow = 14;
constexpr int kRebuildCols = 55, kRebuildRows = 12, kRebuildCol = 5, kRebuildRow = 3;
constexpr int kDestroyCols = 40, kDestroyRows = 10, kDestroyRow = 5;
constexpr int kRuleRow = 4;
// Handed to db_new_index_file for the new index file. blk_open refuses a block size below 26 or
// above the pool's own.
constexpr int kIndexBlockSize = 512;

// The styles stay alive as long as the windows point at them.
ShadowStyle status_shadow{4, 0, ' '};
// The zero colours are placeholders: make_window fills them in before it hands the style to the
// window.
BorderStyle status_frame{0, 0, 'S', 'S'};
BorderStyle interrupt_frame{0, 0, 'D', 'D'};
ShadowStyle rebuild_shadow{4, 0, ' '};
BorderStyle rebuild_frame{0, 0, 'D', 'D'};
ShadowStyle destroy_shadow{4, 0, ' '};
BorderStyle destroy_frame{0, 0, 'D', 'D'};

// Index into spinner_chars, kept between calls and held to 0..3 by util_progress.
int spinner = 0;

int status_fg() { return clr_white; }
int status_bg() { return clr_blue; }

void status_text(int row, const char* text) {
  win_puts(util_status_window, -1, row, status_fg(), status_bg(), text);
}

void wait_key() { kbd_getkey(); }

// A level of 0 means not on screen. Testing it here and in show lets callers hide or show a window
// without knowing its present state.
void hide(Window* w) {
  if (w && w->level) win_hide(w);
}

void show(Window* w, int col, int row) {
  if (w && !w->level) win_show(w, col, row, 1);
}

// Centred on column 40: 41 columns give 40 - 20 = 20 as the left edge, and the 24-column interrupt
// window gets 40 - 12 = 28.
void show_status() { show(util_status_window, 40 - kStatusCols / 2, kStatusRow); }
void show_interrupt() { show(util_interrupt_window, 40 - kInterruptCols / 2, kInterruptRow); }

// The shell's utilities menu comes to the front again where it stood.
void raise_menu() {
  Window* m = util_menu_window;
  if (!m || !m->level) return;
  // The position is read before win_hide, so the menu returns to the same place whatever hiding
  // does to the window's fields.
  const int col = m->left, row = m->top;
  win_hide(m);
  win_show(m, col, row, 1);
}

// Shadow may be null for a window without one; frame may not, as its colours are written here. A
// failed win_create returns before either style is touched.
int make_window(Window** w, int cols, int rows, ShadowStyle* shadow, BorderStyle* frame, int fg, int bg) {
  if (win_create(w, cols, rows) < 0) return -1;
  if (shadow) {
    shadow->attr = static_cast<int16_t>(scr_attr(clr_black, clr_black));
    win_shadow(*w, shadow, -1, -1, -1);
  }
  frame->fg = static_cast<int16_t>(fg);
  frame->bg = static_cast<int16_t>(bg);
  win_border(*w, frame, -1, -1, -1, -1);
  win_clear(*w, nullptr, fg, bg, ' ');
  return 0;
}

}  // namespace

int util_windows_create() {
  // The chain stops at the first window that fails, and util_windows_destroy then frees those
  // already made, skipping null pointers.
  if (make_window(&util_status_window, kStatusCols, kStatusRows, &status_shadow, &status_frame, status_fg(),
                  status_bg()) != 0 ||
      make_window(&util_interrupt_window, kInterruptCols, kInterruptRows, nullptr, &interrupt_frame, clr_red,
                  clr_lightgrey) != 0 ||
      make_window(&util_rebuild_window, kRebuildCols, kRebuildRows, &rebuild_shadow, &rebuild_frame, clr_white,
                  clr_red) != 0 ||
      make_window(&util_destroy_window, kDestroyCols, kDestroyRows, &destroy_shadow, &destroy_frame, clr_yellow,
                  clr_red) != 0) {
    util_windows_destroy();
    return -1;
  }
  util_status_clear();

  Window* iw = util_interrupt_window;
  win_puts(iw, -1, 1, clr_red, clr_lightgrey, "IMPORTANT!");
  win_puts(iw, -1, 2, clr_red, clr_lightgrey, "Do NOT Interrupt!");

  // The array index is the window row, so a null entry leaves that row blank and moving a line
  // moves its text on screen.
  static const char* const kRebuildText[] = {
      nullptr,
      nullptr,
      "Rebuilding your database can take a while,",
      "depending upon the size of the file and the",
      "speed of this computer.  Once the process has",
      "been initiated it MUST NOT BE stopped.",
      nullptr,
      "Knowing this, do you STILL want to REBUILD?",
      "<Y>es/<N>o",
  };
  for (int row = 0; row < static_cast<int>(std::size(kRebuildText)); ++row) {
    if (kRebuildText[row]) win_puts(util_rebuild_window, -1, row, clr_white, clr_red, kRebuildText[row]);
  }

  static const char* const kDestroyText[] = {
      nullptr,
      "This selection will DESTROY the",
      "current DATABASE, if it exists,",
      "and WILL NOT BE RECOVERABLE!",
      "If you DOUBT that you want this",
      "to occur, PRESS <ESC> key NOW!",
      "Otherwise press <CTRL-D> to continue",
      "this process ...",
  };
  for (int row = 0; row < static_cast<int>(std::size(kDestroyText)); ++row) {
    if (kDestroyText[row]) win_puts(util_destroy_window, -1, row, clr_yellow, clr_red, kDestroyText[row]);
  }
  return 0;
}

void util_windows_destroy() {
  // util_menu_window is left out because it belongs to the shell.
  for (Window** w : {&util_status_window, &util_interrupt_window, &util_rebuild_window, &util_destroy_window}) {
    if (*w) win_destroy(w);
  }
}

void util_status_clear() {
  Window* w = util_status_window;
  if (!w) return;
  win_scroll(w, kStatusRows, status_fg(), status_bg());
  // The rule is built from code page 437 line characters: a left tee, 38 dashes and a right tee.
  std::string rule = "\xC3";
  rule.append(38, '\xC4');
  rule += '\xB4';
  win_puts(w, 0, kRuleRow, status_fg(), status_bg(), rule.c_str());
}

void util_progress(int32_t record) {
  if (!util_status_window) return;
  // The spinner moves on first, then the line is written with its new place.
  spinner = (spinner + 1) & 3;
  win_printf(util_status_window, -1, 5, status_fg(), status_bg(), "[%c] Processing Record %7ld",
             spinner_chars[spinner], static_cast<long>(record));
}

void util_index_progress(int index) {
  if (!util_status_window) return;
  win_printf(util_status_window, -1, 1, status_fg(), status_bg(), "Making Index %i", index);
}

int util_reindex() {
  if (cat_check_database() != 0) {
    // Asked once more, and again only for a catalogue that is not there.
    if (!cat_data_file_exists(db_base_name)) cat_offer_create();
    // This returns -1 even when the offer has just created a catalogue, so the caller reports the
    // index rebuild as aborted.
    return -1;
  }
  DbHandle* db = db_open(db_base_name);
  if (!db) {
    cat_error_box();
    return -1;
  }
  if (db_new_index_file(db, kIndexBlockSize, 1) != kDbOk || cat_create_indexes(db) != 0) {
    plat_beep();
    cat_error_box();
    db_close(db);
    return -1;
  }
  // The close puts the new index file in its place.
  if (db_close(db) != kDbOk) {
    plat_beep();
    cat_error_box();
    return -1;
  }
  return 0;
}

int util_build_indexes() {
  // Checked before any window is shown, so this early return has nothing to hide.
  if (cat_check_database() != 0) return -1;
  util_status_clear();
  show_status();
  show_interrupt();
  status_text(2, "   -Building new Indexes-    ");
  const int r = util_reindex();
  util_status_clear();
  status_text(3, r == 0 ? "    ALL DONE!    " : "    ABORTING!    ");
  status_text(5, "    -Press any key-    ");
  wait_key();
  util_status_clear();
  raise_menu();
  hide(util_status_window);
  hide(util_interrupt_window);
  return r;
}

namespace {
// What the last copy recovered, told when the rebuild is done.
DbSalvageCounts g_salvaged;

// "N recovered, M lost" on row 4 when the copy lost records.
void tell_salvage() {
  if (g_salvaged.lost <= 0) return;
  char line[48];
  std::snprintf(line, sizeof line, "%ld recovered, %ld lost", static_cast<long>(g_salvaged.recovered),
                static_cast<long>(g_salvaged.lost));
  status_text(4, line);
}
}  // namespace

int util_copy_via_scratch() {
  const std::string scratch = rebuild_scratch_name();
  // Every record that can be read goes into the copy, past damage in the
  // data file; the old files stay until the copy is whole.
  g_salvaged = DbSalvageCounts{};
  // The old files go at the end: nothing starts while another program has them.
  if (cat_in_use()) {
    db_errno = kDbErrLocked;
    cat_error_box();
    return 0;
  }
  if (db_salvage(db_base_name, scratch.c_str(), 0, &g_salvaged) != kDbOk) {
    cat_error_box();
    db_destroy(scratch.c_str());
    return 0;
  }
  tell_salvage();
  // From here on the copy is the catalogue: the note lets the next open
  // finish the swap when the program stops before it is done.
  if (rebuild_note_write() != 1) {
    db_errno = kDbErrIo;
    cat_error_box();
    db_destroy(scratch.c_str());
    return 0;
  }
  // A catalogue whose index file was already missing cannot be destroyed
  // "cleanly" (the second deletion fails), yet its data file is gone: the
  // copy must still take its name, or the catalogue would live on only as
  // the scratch database that the next rebuild overwrites.
  const bool destroyed = db_destroy(db_base_name) == kDbOk || !cat_data_file_exists(db_base_name);
  if (destroyed && db_rename(scratch.c_str(), db_base_name) == kDbOk) {
    rebuild_note_remove();
    return 1;
  }
  cat_error_box();
  return -1;
}

int util_rebuild_data() {
  if (cat_check_database() != 0) return -1;
  util_status_clear();
  show_status();
  show(util_rebuild_window, kRebuildCol, kRebuildRow);
  snd_click();
  for (;;) {
    const int key = kbd_getkey();
    if (key == 'N' || key == 'n') {
      hide(util_rebuild_window);
      hide(util_status_window);
      return 0;
    }
    if (key == 'Y' || key == 'y') break;
  }
  hide(util_rebuild_window);
  show_interrupt();
  snd_click();
  status_text(2, "Attempting to build new file-");

  if (util_copy_via_scratch() == 1) {
    status_text(2, "   New Data file constructed!   ");
    status_text(3, "   Attempting to re-build Index-   ");
    if (util_reindex() == 0) {
      util_status_clear();
      status_text(3, "ALL DONE!");
      tell_salvage();
      status_text(5, "    -Press any key-    ");
      wait_key();
      util_status_clear();
      hide(util_status_window);
      hide(util_interrupt_window);
      return 0;
    }
  }
  util_status_clear();
  status_text(3, "ABORTING!");
  status_text(5, "    -Press any key-    ");
  wait_key();
  hide(util_status_window);
  hide(util_interrupt_window);
  return -1;
}

namespace {

// Shows the destroy warning and waits for Esc (false) or Ctrl-D (true).
bool confirm_destroy() {
  show(util_destroy_window, -1, kDestroyRow);
  for (;;) {
    const int key = kbd_getkey();
    if (key == kKeyEsc) return false;
    if (key == kKeyCtrlD) return true;
    snd_error();
  }
}

}  // namespace

int util_create_new() {
  // A stopped rebuild is settled first, even if the user then presses Esc. Otherwise a complete
  // copy waiting under the scratch name would be dropped by a later rebuild_note_finish once a new
  // catalogue stood beside it.
  rebuild_note_finish();
  int r = -1;
  if (confirm_destroy()) r = cat_create();
  hide(util_destroy_window);
  return r;
}

int util_destroy_existing() {
  // Without this, a noted copy left under the scratch name could be renamed into place later and
  // bring the destroyed catalogue back.
  rebuild_note_finish();
  // Stays -1 both when the user presses Esc and when db_destroy fails; only the failure shows the
  // error box and waits for a key.
  int r = -1;
  if (confirm_destroy()) {
    if (db_destroy(db_base_name) == kDbOk) {
      r = 0;
    } else {
      cat_error_box();
      wait_key();
    }
  }
  hide(util_destroy_window);
  return r;
}
