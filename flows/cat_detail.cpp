// Detail cataloguing: the header record, then one file record per directory
// entry of the filter, each with an optional comment, while the file line
// shows the entry in hand, a spinner turns and the share done is shown.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "flows/cat_add.h"
#include "flows/cat_damage.h"
#include "flows/cat_display.h"
#include "flows/cat_error.h"
#include "catalog/cat_scan.h"
#include "catalog/cat_schema.h"
#include "catalog/cat_state.h"
#include "catalog/fb_dir.h"
#include "flows/cat_fields.h"
#include "flows/cat_mode.h"
#include "flows/cat_open.h"
#include "flows/cat_scan_screen.h"
#include "platform/dos_dir.h"
#include "screen/fld.h"
#include "screen/kbd.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

namespace {

constexpr const char* kWorking = "Working .... Please wait... <ESC> cancel";
constexpr int kCommentWidth = 55;
constexpr int kCommentBracketCol = 8;  // screen column of the "["
constexpr int kCommentBracketRow = 18;
constexpr int kSpinnerCol = 76;
constexpr int kStatusRow = 23;

// The header-only fields, emptied before the file records are stored.
char* const kHeaderFields[] = {
    cat_fields.disktitle, cat_fields.disk_cat, cat_fields.disk_sub, cat_fields.datemo,   cat_fields.dateda,
    cat_fields.dateyr,    cat_fields.volumeid, cat_fields.no_files, cat_fields.no_dir,   cat_fields.used,
    cat_fields.avail,     cat_fields.labeldate, cat_fields.header,  cat_fields.comment1,
};
// The fields of one entry, emptied after it is stored.
char* const kEntryFields[] = {
    cat_fields.comment2, cat_fields.filename, cat_fields.date,   cat_fields.size,    cat_fields.time,
    cat_fields.read,     cat_fields.hidden,   cat_fields.system, cat_fields.archive,
};

void show_mode() { cat_show_mode(record_count, "ADD"); }

enum class Entry { kSave, kSkip, kStop };

// The comment of the entry in hand: Enter keeps it, Esc ends the run.
Entry edit_comment() {
  cat_show_window(cat_comment_window, kCatCommentRow);
  msg_line("Enter comment for this FILE ...");
  const std::string bracket = "[" + std::string(kCommentWidth, kFldBlank) + "]";
  for (;;) {
    cat_fields.comment2[0] = '\0';
    scr_puts(kCommentBracketCol, kCommentBracketRow, clr_white, clr_blue, bracket.c_str());
    // The editor counts from 1; the text starts right of the "[".
    const int code =
        fld_edit(kCommentBracketCol + 2, kCommentBracketRow + 1, kCommentWidth, cat_fields.comment2, kFldModeText);
    if (code == kFldEnter) break;
    if (code == kFldEsc) {
      cat_hide_window(cat_comment_window);
      return Entry::kStop;
    }
  }
  msg_line("Saving ....");
  cat_hide_window(cat_comment_window);
  return Entry::kSave;
}

Entry ask_comment() {
  msg_line("<ENTER> saves \xB3 <SPACE> skips \xB3 <ESC> cancel");
  for (;;) {
    const int key = kbd_getkey();
    if (key == kKeyEnter) return edit_comment();
    if (key == ' ' || key == 'C' || key == 'c') return Entry::kSkip;
    if (key == kKeyEsc) return Entry::kStop;
    snd_error();
  }
}

// Without comments: a waiting Esc asks whether to stop; other waiting keys
// are taken away.
Entry check_abort() {
  while (kbd_bios(1) != 0) {
    if (kbd_getkey() != kKeyEsc) return Entry::kSave;
    msg_line("Abort selected ... Are You SURE? <Y/N>");
    if (kbd_ask_yes_no()) return Entry::kStop;
    msg_line(kWorking);
  }
  return Entry::kSave;
}

struct Run {
  int32_t saved = 1;  // entries saved, the one in hand included
  int spinner = 0;
  int progress = 0;
  long total = 1;     // files + directories of the summary
};

void show_share(long percent) {
  win_printf(cat_file_window, -1, 0, clr_yellow, clr_blue, "\xCD\xCD\xB5 %.2ld%% Completed \xC6\xCD", percent);
}

// Stores the entry in hand and moves the progress on: false when the record
// could not be stored.
bool save_entry(Run& run) {
  if (run.spinner > 3) run.spinner = 0;
  if (!cat_add_record(cat_handles.cat_db)) return false;
  scr_puts(0, kStatusRow, clr_black, clr_white, kWorking);
  scr_printf(kSpinnerCol, kStatusRow, clr_white, clr_brown, "[%c]", spinner_chars[run.spinner++]);
  if (run.progress++ >= 3) {
    // The volume label is an entry beyond the files and directories of the
    // total, so the share is held at 100.
    show_share(run.saved == 0 ? 100 : std::min(100L, 100L * run.saved / run.total));
    run.progress = 0;
  }
  for (char* f : kEntryFields) f[0] = '\0';
  ++run.saved;
  ++record_count;
  show_mode();
  return true;
}

}  // namespace

int32_t cat_scan_detail(int32_t count, bool replace, CatUnitExtra extra) {
  cat_file_display = 1;
  record_count = count;
  Run run;
  run.total = std::strtol(cat_fields.no_files, nullptr, 10) + std::strtol(cat_fields.no_dir, nullptr, 10);
  if (run.total == 0) run.total = 1;
  // The share done of an earlier run would stand on the frame until the
  // fourth entry of this one.
  cat_clear_file_line();

  // The old entry, the header and every file record are one unit.
  bool failed = !cat_begin_unit() || (replace && !cat_remove_entry());
  if (!failed) {
    msg_line("Doing detail cataloging ... ");
    failed = !cat_add_record(cat_handles.cat_db);
  }
  bool stopped = false;
  if (!failed) {
    ++record_count;
    show_mode();
    for (char* f : kHeaderFields) f[0] = '\0';
    std::snprintf(cat_fields.rec_type, sizeof cat_fields.rec_type, "%s", kCatRecFile);

    snd_click();
    msg_line("Do you want to add COMMENTS with each file? <Y/N>");
    const bool comments = kbd_ask_yes_no();
    if (comments) msg_line("");

    cat_show_window(cat_file_window, kCatFileRow);
    DosFind f;
    int found = dos_find_first(fb_path, kDosAttrAll, &f);
    if (found == 0) {
      cat_scan_entry(f, &cat_fields);
      cat_show_scan_entry(cat_fields);
    }
    msg_line(kWorking);
    for (bool first = true; found == 0; first = false) {
      Entry e = Entry::kSave;
      if (comments) {
        e = ask_comment();
      } else if (!first) {
        e = check_abort();
      }
      if (e == Entry::kStop) {
        stopped = true;
        break;
      }
      if (e == Entry::kSave && !save_entry(run)) {
        failed = true;
        break;
      }
      found = dos_find_next(&f);
      if (found == 0) {
        cat_scan_entry(f, &cat_fields);
        cat_show_scan_entry(cat_fields);
      }
    }
    // The share is shown every fourth entry: a reading that went through
    // to the end says so.
    if (found != 0 && !failed) show_share(100);
    dos_find_close(&f);
  }
  const bool stored = cat_end_unit(!failed && !stopped && (!extra || extra()));
  if (!stored) {
    // Nothing of the diskette was stored, and the entry it was to replace
    // is still there: the count is what it was.
    record_count = count;
    show_mode();
  }
  if (stopped) {
    snd_click();
    msg_line("Cataloging CANCELLED ... Nothing of this diskette was stored ... Press any key ");
    kbd_getkey();
  } else if (stored) {
    cat_report_damaged_files();
    snd_click();
    msg_line("Cataloging of this diskette COMPLETE ... Press any key ");
    kbd_getkey();
  }
  cat_hide_window(cat_file_window);
  cat_file_display = 0;
  return record_count;
}
