// The file browser screen: the sort menu, the listing pad in its window, the
// cursor bar and the key loop.
#include "flows/fb_browse.h"

#include <iterator>
#include <string>

#include "catalog/fb_dir.h"
#include "flows/fb_internal.h"
#include "platform/dos_dir.h"
#include "screen/kbd.h"
#include "screen/menu.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

// Asks for a sort order, lists fb_path in a window and obeys keys until the user leaves.
// Browser::run repeats load, keys and teardown, so a command that may change the listing just asks
// for a re-read and everything is built afresh. The pad holds the whole listing and the window
// shows a page of it. Entry i of fb_entry_table is printed on pad row i, and the cursor bar relies
// on that match.
const TeletypeMode fb_tty_mode = {
    0, 4, 6, 4, kPadUpperCase,
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    0};

Pad* fb_list_pad = nullptr;
Window* fb_list_window = nullptr;

namespace {

constexpr int kPadCols = 50;
// Leaves room below the entries for the blank line and the totals.
constexpr int kPadExtraRows = 4;
constexpr int kListCols = 54;
constexpr int kListRows = 15;
constexpr int kListRow = 4;
// The title is in row 0 and the help line in row 13, which leaves rows 1 to 12 for the page's
// entries.
constexpr int kHelpLineRow = 13;
constexpr int kSortMenuCol = 45;
constexpr int kSortMenuRow = 9;

// A sort choice: fb_read_dir's option and the name in the window's title.
struct SortChoice {
  const char* option;
  const char* name;
};
// The menu's result indexes this table, so kSorts, kSortItems and kSortHot must keep the same
// order.
constexpr SortChoice kSorts[] = {
    {"/F", "Filename"}, {"/E", "Extension"}, {"/S", "Size"}, {"/D", "Date"}, {"/T", "Time"},
};
const char* const kSortItems[] = {"by Filename", "by File Extension", "by File Size", "by File Date", "by File Time",
                                  nullptr};
// 0-based offsets into the items: 3 is the F of "by Filename", 8 the E of "by File Extension".
const int16_t kSortHot[] = {3, 8, 8, 8, 8};

ColourPair g_pad_colours;

// The listing's colour for an entry's kind (on white).
int kind_colour(const DirEntry* e) {
  if (e->attrib == kDosAttrVolume) return clr_blue;
  if (e->attrib == kDosAttrDirectory) return (e->name[0] == '\0' || e->name[0] == '.') ? clr_green : clr_red;
  return clr_black;
}

// The view's first entry and the selected one; the bar stands on client row
// sel - top (row 1..12 of the page).
struct Cursor {
  int top = 0;
  int sel = 0;
};

// What run does after a step: kKeys stays in the key loop, kReread loads again, kLeave ends with 0
// and kFail, which only load returns, ends with -1.
enum class Next { kKeys, kReread, kLeave, kFail };

// The sort order lasts from one re-read to the next, while load puts the cursor back on the first
// entry.
class Browser {
 public:
  explicit Browser(int sort) : sort_(sort) {}

  int run() {
    scr_cursor(0);
    for (;;) {
      const Next loaded = load();
      if (loaded == Next::kLeave) return 0;
      if (loaded == Next::kFail) return -1;
      const Next next = keys();
      // Comes before next is tested, so leaving and re-reading both release the listing. The early
      // returns above skip it because load frees its own pieces when it does not succeed.
      teardown();
      if (next == Next::kLeave) return 0;
    }
  }

 private:
  // Reads fb_path and builds the pad and the window around it.
  Next load() {
    msg_line("Reading ... Please wait");
    const std::string path = fb_path;
    // Element 0 is the path itself, not a program name; the pointers lead into path, which must
    // outlive the call.
    const char* argv[] = {path.c_str(), kSorts[sort_].option};
    fb_read_dir(2, argv, 1);
    msg_line("");
    if (fb_entry_count == 0) {
      fb_report("No file(s) or sub-directory(s) found.... Press any key");
      fb_free_list();
      // An empty listing counts as a normal end, so fb_browse returns 0 for it.
      return Next::kLeave;
    }
    if (pad_create(&fb_list_pad, kPadCols, fb_entry_count + kPadExtraRows) < 1) {
      fb_no_memory();
      fb_free_list();
      return Next::kFail;
    }
    // Set before the first pad_printf, since this mode decides how the line feed after each entry
    // moves to the next row.
    fb_list_pad->tty = &fb_tty_mode;
    pad_clear(fb_list_pad, &g_pad_colours, clr_black, clr_white, -1);
    char line[kFbLineText];
    for (int i = 0; i < fb_entry_count; ++i) {
      fb_entry_line(fb_entry_table[i], line, sizeof line);
      pad_printf(fb_list_pad, kind_colour(fb_entry_table[i]), clr_white, "%s\n", line);
    }
    if (fb_file_count + fb_dir_count > 0)
      pad_printf(fb_list_pad, clr_black, clr_white, "\n %u Files, %lu Total Bytes, %u Sub-directories.\n",
                 static_cast<unsigned>(fb_file_count), static_cast<unsigned long>(fb_total_bytes),
                 static_cast<unsigned>(fb_dir_count));

    if (win_create(&fb_list_window, kListCols, kListRows) < 1) {
      fb_no_memory();
      pad_free(&fb_list_pad);
      fb_free_list();
      return Next::kFail;
    }
    Window* w = fb_list_window;
    win_shadow(w, nullptr, 3, 0, 219);
    win_border(w, nullptr, 'S', 'S', clr_black, clr_white);
    win_clear(w, nullptr, clr_black, clr_white, ' ');
    // The precisions keep the title within the 54 columns: 28 for the path, 9 for the sort name
    // and 16 for the rest make 53.
    win_printf(w, 2, 0, clr_black, clr_white, "\xB4 %-.28s \xB3 Sorted by %-.9s\xC3", fb_path, kSorts[sort_].name);
    win_puts(w, -1, kHelpLineRow, clr_black, clr_white, "\xB4 <ALT-H> = HELP \xB3 <ALT-S> = Select Sort \xC3");
    win_attach_pad(w, fb_list_pad, 0, 0);
    win_show(w, -1, kListRow, 1);
    cur_ = Cursor{};
    bar(true);
    return Next::kKeys;
  }

  void teardown() {
    if (fb_list_window) win_destroy(&fb_list_window);
    pad_free(&fb_list_pad);
    fb_free_list();
  }

  const DirEntry* selected() const { return fb_entry_table[cur_.sel]; }

  // Draws the bar on the selected line (white on cyan) or takes it off
  // again (the pad's own cells come back).
  void bar(bool on) {
    Window* w = fb_list_window;
    const int r = cur_.sel - cur_.top;
    // A selection outside the view has no row to paint.
    if (r < 0 || r >= w->client_rows) return;
    // Window rows are w->cols cells apart even though only client_cols of them are the client's;
    // the pad has its own row length.
    uint16_t* cells = w->client + r * w->cols;
    const uint16_t* line = fb_list_pad->cells + static_cast<size_t>(cur_.sel) * fb_list_pad->cols;
    const int n = fb_list_pad->cols < w->client_cols ? fb_list_pad->cols : w->client_cols;
    const int attr = scr_attr(clr_white, clr_cyan);
    // The bar keeps the character in the low byte and replaces the attribute. The pad is never
    // changed, so copying its cell back removes the bar.
    for (int c = 0; c < n; ++c) cells[c] = on ? scr_make_cell(line[c] & 0xFF, attr) : line[c];
    // win_paint_row counts from the window's top, so the rows above the client area are added:
    // with one such row, client row 3 is window row 4.
    win_paint_row(w, static_cast<int>((w->client - w->cells) / w->cols) + r);
  }

  // Moves the view by lines and the bar to sel (or to the view's first row
  // when sel is -1).
  void scroll_to(int lines, int sel) {
    // Must come before top changes, while sel - top still gives the row where the bar stands.
    bar(false);
    // top is taken from win_scroll's result rather than computed from lines, so it follows what is
    // really in view.
    cur_.top = win_scroll(fb_list_window, lines, clr_black, clr_white);
    cur_.sel = sel < 0 ? cur_.top : sel;
    if (cur_.sel < cur_.top) cur_.sel = cur_.top;
    bar(true);
  }

  void move_bar(int sel) {
    bar(false);
    cur_.sel = sel;
    bar(true);
  }

  int row() const { return cur_.sel - cur_.top + 1; }

  void key_down() {
    if (cur_.sel >= fb_entry_count - 1) return snd_error();
    // On the twelfth row a whole page is scrolled: from top 0 and sel 11, the view asks for 12
    // more lines and the bar goes to entry 12.
    if (row() == kFbPageEntries) return scroll_to(kFbPageEntries, cur_.sel + 1);
    move_bar(cur_.sel + 1);
  }

  void key_up() {
    if (cur_.sel == 0) return snd_error();
    // From the first row of a later page the previous page comes into view,
    // the bar on its last entry.
    if (row() == 1) return scroll_to(-kFbPageEntries, cur_.sel - 1);
    move_bar(cur_.sel - 1);
  }

  void key_page_down() {
    if (cur_.sel >= fb_entry_count - 1) return;
    // The count includes the selected entry: of 20 entries, sel 12 leaves 8 and scrolls, sel 13
    // leaves 7 and is refused.
    if (fb_entry_count - cur_.sel < 8) return snd_error();
    scroll_to(kFbPageEntries, -1);
  }

  void key_page_up() {
    if (cur_.top == 0) return snd_click();
    scroll_to(-kFbPageEntries, -1);
  }

  void key_end() {
    // Refused once 12 or fewer entries remain from the bar on; otherwise the bar lands on the
    // first row of the new view, not on the last entry.
    if (fb_entry_count - cur_.sel <= kFbPageEntries) return snd_error();
    scroll_to(fb_entry_count - cur_.sel, -1);
  }

  Next key_enter() {
    if (!fb_is_directory(selected())) {
      fb_report("Selected item NOT a SUB-DIRECTORY .. Press any key");
      return Next::kKeys;
    }
    if (fb_enter_directory(selected()) != 0) {
      fb_report("Path too long ... Press any key");
      return Next::kKeys;
    }
    return Next::kReread;
  }

  Next key_sort() {
    const int sort = fb_sort_menu();
    // Without a menu the present listing stays. A choice needs a fresh read because fb_read_dir
    // does the ordering.
    if (sort < 0) return Next::kKeys;
    sort_ = sort;
    return Next::kReread;
  }

  Next keys() {
    for (;;) {
      Next next = Next::kKeys;
      switch (kbd_getkey()) {
        case kKeyDown: key_down(); break;
        case kKeyUp: key_up(); break;
        case kKeyPgDn: key_page_down(); break;
        case kKeyPgUp: key_page_up(); break;
        case kKeyHome: scroll_to(-cur_.top, 0); break;
        case kKeyEnd: key_end(); break;
        case kKeyEnter: next = key_enter(); break;
        // True here means the dialog was shown, so answering N also causes a re-read.
        case kKeyF1: next = fb_delete(selected()) ? Next::kReread : Next::kKeys; break;
        case kKeyF2: next = fb_copy_dialog(selected(), kFbCopy) ? Next::kReread : Next::kKeys; break;
        case kKeyF3: next = fb_copy_dialog(selected(), kFbMove) ? Next::kReread : Next::kKeys; break;
        case kKeyF8: fb_dos_shell(); break;
        case kKeyF10: fb_run(selected()); break;
        case kKeyAltH: fb_help(); break;
        case kKeyAltS: next = key_sort(); break;
        case kKeyEsc: next = Next::kLeave; break;
        default: snd_error(); break;
      }
      if (next != Next::kKeys) return next;
      // Hides the cursor again in case the command just run turned it on.
      scr_cursor(0);
    }
  }

  int sort_;
  Cursor cur_;
};

}  // namespace

int fb_sort_menu() {
  MenuDef def = menu_sort_def("\xB4 Sort Selection \xC3", kSortItems, kSortHot);
  Window* w = nullptr;
  if (menu_open(&w, &def, 0, 0) < 0) {
    fb_report("Out of memory ... Press any key");
    return -1;
  }
  win_show(w, kSortMenuCol, kSortMenuRow, 1);
  const int choice = menu_run(w);
  win_destroy(&w);
  // A result outside the table falls back to 0, Filename, which leaves -1 to mean that the menu
  // could not be opened.
  return choice >= 0 && choice < static_cast<int>(std::size(kSorts)) ? choice : 0;
}

int fb_browse() {
  const int sort = fb_sort_menu();
  // Nothing has been read or allocated yet, so there is nothing to free.
  if (sort < 0) return -1;
  Browser browser(sort);
  return browser.run();
}
