// Menus written as tables: one row per entry (its text, its hot letter and
// what choosing it starts), the row that leaves the menu marked kMenuReturn.
// Any menu of the program is built from such a table; the MenuTable object
// owns the MenuDef and the arrays the menu window points at.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "screen/menu.h"

// What choosing a row starts; its result is the flow's own (0 or -1).
using MenuAction = int (*)();
// The action of the row that leaves the menu ("Return", "QUIT to DOS").
constexpr MenuAction kMenuReturn = nullptr;

struct MenuRow {
  const char* text;   // padded with the spaces it is to show
  int16_t hot;        // position of the hot letter in text
  MenuAction action;  // kMenuReturn for the row that leaves the menu
};

// A menu window in the standard look built from a table of rows. The object
// must outlive the window (the window keeps a pointer to its MenuDef), and
// the rows must outlive the object.
class MenuTable {
 public:
  MenuTable() = default;
  MenuTable(const MenuTable&) = delete;
  MenuTable& operator=(const MenuTable&) = delete;

  // Builds the hidden window for rows under title: 0, or the negative code
  // of menu_open.
  int open(Window** w, const char* title, std::span<const MenuRow> rows);
  // Runs the shown menu w until a row is chosen: that row, or null when w is
  // not this table's menu window.
  const MenuRow* choose(Window* w);

 private:
  std::span<const MenuRow> rows_;
  std::vector<const char*> items_;
  std::vector<int16_t> hot_;
  MenuDef def_{};
};

// True when row leaves its menu (null counts as leaving, so a menu whose
// window is gone is never run again).
inline bool menu_row_returns(const MenuRow* row) { return !row || row->action == kMenuReturn; }
