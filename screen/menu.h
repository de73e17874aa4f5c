// Vertical pop-up menus drawn in a window: a frame with the title in its top
// line, one item per row, a highlight bar and one hot letter per item. The
// application owns the MenuDef (menu_open writes last and visible into it)
// and the window pointer; menu_open builds the hidden window once, the caller
// shows and hides it, menu_run reads keys until an item is chosen.
#pragma once

#include <cstdint>

#include "screen/win.h"

struct MenuColours {
  int16_t text_fg, text_bg;  // item text; also the colours the window is cleared with
  int16_t hot_fg;            // hot letters (on text_bg); -1 = not coloured
  int16_t bar_fg, bar_bg;    // the highlight bar
};

// Key words (scan code * 256 + character code) of the menu actions.
struct MenuKeys {
  uint16_t first;      // bar to the first item
  uint16_t last_item;  // bar to the last visible item
  uint16_t up;         // one up (wraps to the last)
  uint16_t down;       // one down (wraps to the first)
  uint16_t choose;     // return the current item
  uint16_t page_back;  // no action
  uint16_t page_fwd;   // no action
  uint16_t user1;      // calls menu_user1 when set
  uint16_t user2;      // calls menu_user2 when set
  const uint16_t* exit_keys;  // zero-terminated; these end the menu with -1; null = none
};

struct MenuDef {
  const MenuColours* colours;  // required
  BorderStyle* frame;          // null = no border
  ShadowStyle* drop;           // null = no shadow
  const MenuKeys* keys;        // required
  int16_t title_fg, title_bg;
  int16_t title_col;           // window column of the title, -1 = centred
  const char* title;           // null = none
  int16_t fill;                // character the window is cleared with
  const char* const* items;    // null-terminated item texts, padded as shown
  int16_t last;                // written by menu_open: items - 1
  int16_t visible;             // written by menu_open: item rows in the window
  const int16_t* hot;          // hot-letter position per item, -1 none; null = no hot letters
};

// Handler for the user1 / user2 keys: the menu window and the key word.
using MenuUserHandler = void (*)(Window* w, int key_word);
extern MenuUserHandler menu_user1;
extern MenuUserHandler menu_user2;
// The last key word menu_run read.
extern int16_t menu_last_key;
// 1 when menu_run returned a key word instead of an item index.
extern int16_t menu_raw_key;

// Builds the hidden menu window (width/height 0: fitted to the items) and
// highlights item 0. 0, or the negative code of win_create.
int menu_open(Window** w, MenuDef* def, int width, int height);
// Runs the shown menu: the chosen item's index, -1 for an exit key, or (for a
// menu without hot letters) the key word of a key that means nothing, with
// menu_raw_key set. -1 also when w is not a menu window.
int menu_run(Window* w);
// Moves the bar to row; the row, or -1 when w is not a menu (or row is not
// one of its item rows).
int menu_select(Window* w, int row);

// ---- the program's standard look ---------------------------------------------
// Every menu: black text on white, red hot letters, light green bar on black;
// a single-line black-on-white frame; a full-block shadow (attribute 0) at the
// bottom and left; title 0 on 15, centred, written like "\xB4 Setup Menu \xC3".
// The file browser's sort menu: light cyan on blue, white hot letters, black
// bar on white, frame and title on light cyan (11).
// The style records are writable because drawing writes the values it used
// back into them (always the same values here).
extern const MenuColours menu_std_colours;   // {0, 15, 4, 10, 0}
extern const MenuColours menu_sort_colours;  // {11, 1, 15, 0, 15}
extern BorderStyle menu_std_frame;           // {0, 15, 's', 's'}
extern BorderStyle menu_sort_frame;          // {0, 11, 's', 's'}
extern ShadowStyle menu_std_drop;            // {3, 0, 219}
// Home, End, Up, Down, Enter; page_back 0x001B, page_fwd PgUp, user1 PgDn,
// user2 0, no exit keys (Esc does nothing: a menu is left by choosing).
extern const MenuKeys menu_std_keys;
constexpr int kMenuTitleFg = 0;
constexpr int kMenuTitleBg = 15;
constexpr int kMenuSortTitleBg = 11;

// A MenuDef in the standard look (fill a space, title centred): items is the
// null-terminated list, hot the hot-letter positions (or null). For example:
//   const char* const kSetupItems[] = {" Printer ", " Label Type ", " Return ", nullptr};
//   const int16_t kSetupHot[] = {1, 1, 1};
//   MenuDef setup_menu = menu_std_def("\xB4 Setup Menu \xC3", kSetupItems, kSetupHot);
//   Window* setup_win = nullptr;
//   if (menu_open(&setup_win, &setup_menu, 0, 0) < 0) ... out of memory
//   win_show(setup_win, 25, 8, 1);  int choice = menu_run(setup_win);  win_hide(setup_win);
// The MenuDef and the item texts must live as long as the window.
MenuDef menu_std_def(const char* title, const char* const* items, const int16_t* hot);
// The same in the sort menu's look.
MenuDef menu_sort_def(const char* title, const char* const* items, const int16_t* hot);
