// Menu windows built from tables of rows.
#include "screen/menu_table.h"

int MenuTable::open(Window** w, const char* title, std::span<const MenuRow> rows) {
  rows_ = rows;
  items_.clear();
  hot_.clear();
  for (const MenuRow& row : rows) {
    items_.push_back(row.text);
    hot_.push_back(row.hot);
  }
  items_.push_back(nullptr);
  def_ = menu_std_def(title, items_.data(), hot_.data());
  return menu_open(w, &def_, 0, 0);
}

const MenuRow* MenuTable::choose(Window* w) {
  if (!w || w->menu != &def_) return nullptr;
  for (;;) {
    const int choice = menu_run(w);
    // Every row has a hot letter and there are no exit keys, so only an item
    // index comes back; anything else chooses nothing.
    if (choice >= 0 && choice < static_cast<int>(rows_.size())) return &rows_[static_cast<size_t>(choice)];
  }
}
