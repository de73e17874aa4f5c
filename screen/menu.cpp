// Pop-up menus: building the window from a MenuDef, the highlight bar and the
// key loop.
#include "screen/menu.h"

#include <cstring>

#include "screen/kbd.h"
#include "screen/scr.h"
#include "screen/text.h"

// Builds a hidden window from a menu definition and then runs it as a loop over key words. The
// standard definitions only select colours and frame; opening counts the items, sizes the window,
// paints it and stores the definition in the window, and selecting and running read it back from
// there. The window's cur_row is the one record of where the bar stands. The loop ends with an
// item index, -1, or a raw key word flagged by menu_raw_key.
MenuUserHandler menu_user1 = nullptr;
MenuUserHandler menu_user2 = nullptr;
int16_t menu_last_key = 0;
int16_t menu_raw_key = 0;

const MenuColours menu_std_colours = {0, 15, 4, 10, 0};
const MenuColours menu_sort_colours = {11, 1, 15, 0, 15};
BorderStyle menu_std_frame = {0, 15, 's', 's'};
BorderStyle menu_sort_frame = {0, 11, 's', 's'};
ShadowStyle menu_std_drop = {3, 0, 219};
const MenuKeys menu_std_keys = {kKwHome, kKwEnd, kKwUp, kKwDown, kKwEnter, 0x001B, kKwPgUp, kKwPgDn, 0x0000, nullptr};

namespace {

int upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

int item_length(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

// The hot letter's position in item i, or -1.
int hot_index(const MenuDef* def, int i) {
  // Positions outside the text count as no hot letter, so callers may index the item with any
  // result that is not -1. In " Return " (8 characters) 1 is accepted and 8 gives -1.
  if (!def->hot) return -1;
  const int k = def->hot[i];
  return (k >= 0 && k < item_length(def->items[i])) ? k : -1;
}

// Recolours a client row and keeps its characters. Only the window's cells change, so a shown
// window needs win_refresh afterwards. Rows are w->cols apart, not client_cols, because client
// points into the full window's cells.
void set_row_attr(Window* w, int r, int attr) {
  if (r < 0 || r >= w->client_rows) return;
  uint16_t* cells = w->client + r * w->cols;
  for (int c = 0; c < w->client_cols; ++c) cells[c] = scr_make_cell(cells[c] & 0xFF, attr);
}

// Overwrites cur_row, so the old bar must be removed with unmark first. The bar also covers the
// hot letter's colour.
void mark(Window* w, int r) {
  const MenuColours* mc = w->menu->colours;
  w->cur_row = static_cast<int16_t>(r);
  win_gotoxy(w, 0, r);
  set_row_attr(w, r, scr_attr(mc->bar_fg, mc->bar_bg));
}

void unmark(Window* w) {
  const MenuDef* def = w->menu;
  const MenuColours* mc = def->colours;
  const int r = w->cur_row;
  win_gotoxy(w, 0, r);
  set_row_attr(w, r, scr_attr(mc->text_fg, mc->text_bg));
  // Checking r against last keeps hot_index from reading past the item and hot arrays.
  if (mc->hot_fg == -1 || r < 0 || r > def->last) return;
  const int k = hot_index(def, r);
  if (k < 0 || k >= w->client_cols || r >= w->client_rows) return;
  win_gotoxy(w, k, r);
  uint16_t& cell = w->client[r * w->cols + k];
  cell = scr_make_cell(cell & 0xFF, scr_attr(mc->hot_fg, mc->text_bg));
}

// Zero ends the list, so a key word of 0 can never be found in it.
bool in_list(const uint16_t* keys, int word) {
  if (!keys) return false;
  for (; *keys; ++keys)
    if (*keys == word) return true;
  return false;
}

MenuDef look(const MenuColours* colours, BorderStyle* frame, int title_bg, const char* title,
             const char* const* items, const int16_t* hot) {
  MenuDef def{};
  def.colours = colours;
  def.frame = frame;
  def.drop = &menu_std_drop;
  def.keys = &menu_std_keys;
  def.title_fg = kMenuTitleFg;
  def.title_bg = static_cast<int16_t>(title_bg);
  def.title_col = -1;
  def.title = title;
  def.fill = ' ';
  def.items = items;
  def.hot = hot;
  return def;
}

}  // namespace

MenuDef menu_std_def(const char* title, const char* const* items, const int16_t* hot) {
  return look(&menu_std_colours, &menu_std_frame, kMenuTitleBg, title, items, hot);
}

MenuDef menu_sort_def(const char* title, const char* const* items, const int16_t* hot) {
  return look(&menu_sort_colours, &menu_sort_frame, kMenuSortTitleBg, title, items, hot);
}

int menu_open(Window** pw, MenuDef* def, int width, int height) {
  if (!pw || !def || !def->colours || !def->keys) return kWinNoRecord;
  int n = 0;
  int longest = 0;
  if (def->items) {
    for (; def->items[n]; ++n) {
      const int len = item_length(def->items[n]);
      if (len > longest) longest = len;
    }
  }
  const int frame = def->frame ? 2 : 0;
  const int drop = def->drop ? 1 : 0;
  const int side = def->drop ? def->drop->side : 0;
  def->last = static_cast<int16_t>(n - 1);
  // Items of 9, 12 and 8 characters with frame and shadow give width 12 + 2 + 1 = 15 and height 3
  // + 2 + 1 = 6.
  if (width <= 0) width = longest + frame + drop;
  if (height <= 0) height = n + frame + drop;
  // Item rows: what the window holds, never more than there are items.
  int visible = height - frame - drop;
  if (visible > n) visible = n;
  if (visible < 0) visible = 0;
  def->visible = static_cast<int16_t>(visible);
  // Shadow sides 1 and 3 take a column at the left, sides 1 and 2 a row at the top. With a frame
  // and side 3 the first item starts at column 2, row 1 of the window.
  const int c0 = (def->frame ? 1 : 0) + ((side == 1 || side == 3) ? 1 : 0);
  const int r0 = (def->frame ? 1 : 0) + ((side == 1 || side == 2) ? 1 : 0);

  const int rc = win_create(pw, width, height);
  if (rc < 1) return rc;
  Window* w = *pw;
  w->menu = def;
  if (def->drop) win_shadow(w, def->drop, def->drop->side, def->drop->attr, def->drop->ch);
  if (def->frame)
    win_border(w, def->frame, def->frame->hstyle, def->frame->vstyle, def->frame->fg, def->frame->bg);
  // Follows the border because the title lies over the frame's top line.
  if (def->title) win_puts(w, def->title_col, (side == 1 || side == 2) ? 1 : 0, def->title_fg, def->title_bg, def->title);

  const MenuColours* mc = def->colours;
  win_clear(w, nullptr, mc->text_fg, mc->text_bg, def->fill);
  for (int i = 0; i < visible; ++i) win_puts(w, c0, r0 + i, mc->text_fg, mc->text_bg, def->items[i]);
  if (mc->hot_fg != -1) {
    for (int i = 0; i < visible; ++i) {
      const int k = hot_index(def, i);
      if (k >= 0) win_putc(w, c0 + k, r0 + i, mc->hot_fg, mc->text_bg, static_cast<unsigned char>(def->items[i][k]));
    }
  }
  mark(w, w->cur_row);
  return 0;
}

int menu_select(Window* w, int row) {
  if (!w || !w->menu) return -1;
  // A refused row leaves the bar where it was; a menu without items refuses every row.
  if (row < 0 || row >= w->menu->visible) return -1;
  unmark(w);
  mark(w, row);
  if (w->level) win_refresh(w);
  return row;
}

int menu_run(Window* w) {
  if (!w || !w->menu) return -1;
  const MenuDef* def = w->menu;
  const MenuKeys* keys = def->keys;
  menu_raw_key = 0;
  for (;;) {
    const int word = kbd_bios(0);
    menu_last_key = static_cast<int16_t>(word);
    // Exit keys are tested first, so they win over any other action given the same key word.
    if (in_list(keys->exit_keys, word)) return -1;
    if (word == keys->user1 || word == keys->user2) {
      MenuUserHandler handler = (word == keys->user1) ? menu_user1 : menu_user2;
      if (handler) handler(w, word);
      continue;
    }
    if (word == keys->first) {
      menu_select(w, 0);
    } else if (word == keys->last_item) {
      menu_select(w, def->visible - 1);
    } else if (word == keys->choose) {
      return w->cur_row;
    } else if (word == keys->up) {
      // With three visible rows, up from row 0 goes to row 2, and down from row 2 goes to row 0.
      menu_select(w, w->cur_row > 0 ? w->cur_row - 1 : def->visible - 1);
    } else if (word == keys->down) {
      menu_select(w, w->cur_row < def->visible - 1 ? w->cur_row + 1 : 0);
    } else if (word == keys->page_back || word == keys->page_fwd) {
      // Every menu fits its window: nothing to page.
    } else if (!def->hot) {
      // The flag lets the caller tell a key word from an item index; it stays set until the next
      // menu_run.
      menu_raw_key = 1;
      return word;
    } else {
      const int ch = upper(word & 0xFF);
      if (ch == 0) continue;
      for (int i = 0; i <= def->last; ++i) {
        const int k = hot_index(def, i);
        // The first item with a matching letter wins and is returned at once, without Enter: "p"
        // picks " Printer " when its hot position is 1.
        if (k < 0 || upper(static_cast<unsigned char>(def->items[i][k])) != ch) continue;
        menu_select(w, i);
        return i;
      }
    }
  }
}
