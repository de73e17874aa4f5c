// The Setup Menu, Printer Select and the label menu.
#include "app/setup.h"

#include "app/app.h"
#include "print/prn.h"
#include "screen/kbd.h"
#include "screen/menu_table.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

namespace {

int printer_menu() {
  setup_printer_menu();
  return 0;
}

int label_menu() {
  setup_label_menu();
  return 0;
}

constexpr MenuRow kSetupRows[] = {
    {"    Select Printer Type    ", 11, printer_menu},
    {"    Select Label Type ", 11, label_menu},
    {"    Return ", 4, kMenuReturn},
};

// Each printer row selects its model with the label stock kept.
template <int printer>
int select_printer() {
  prn_select(printer, label_type);
  return 0;
}

constexpr MenuRow kPrinterRows[] = {
    {"    Epson Compatible     ", 4, select_printer<0>},
    {"    Brother M-1049  ", 4, select_printer<1>},
    {"    Tandy DMP-200 ", 4, select_printer<2>},
    {"    Toshiba P321/P351 ", 5, select_printer<3>},
    {"    Return  ", 4, kMenuReturn},
};

// Each label row selects its stock with the printer kept.
template <int label>
int select_label() {
  prn_select(printer_no, label);
  return 0;
}

constexpr MenuRow kLabelRows[] = {
    {"    Mailing Label (3-1/2 X 15/16)    ", 4, select_label<0>},
    {"    3.5 Disk Label (2-3/4 X 2-3/4 [Avery# 4240]) ", 4, select_label<1>},
    {"    5-1/4 Disk Label (4-3/4 X 1-1/4 [Avery# 4241])", 4, select_label<2>},
    {"    Return ", 4, kMenuReturn},
};

// A menu that exists only while it runs: built and shown by the constructor,
// hidden and destroyed when it goes out of scope.
class TransientMenu {
 public:
  TransientMenu(const char* title, std::span<const MenuRow> rows, int col, int row) {
    if (table_.open(&w_, title, rows) < 0) {
      if (w_) win_destroy(&w_);
      snd_error();
      msg_line("Cannot allocate more memory ... Press any key");
      kbd_getkey();
      if (app_bottom_bar) win_refresh(app_bottom_bar);
      return;
    }
    win_show(w_, col, row, 1);
  }
  ~TransientMenu() {
    if (!w_) return;
    if (w_->level) win_hide(w_);
    win_destroy(&w_);
  }
  TransientMenu(const TransientMenu&) = delete;
  TransientMenu& operator=(const TransientMenu&) = delete;

  // Runs the menu until its Return row is chosen, blink off before each pass
  // when asked (the printer menu's choices redraw the status line).
  void run(bool blink_off) {
    if (!w_) return;
    for (;;) {
      if (blink_off) scr_set_blink(0);
      const MenuRow* chosen = table_.choose(w_);
      if (menu_row_returns(chosen)) return;
      chosen->action();
    }
  }

 private:
  MenuTable table_;
  Window* w_ = nullptr;
};

}  // namespace

void setup_menu() { TransientMenu("\xB4 Setup Menu \xC3", kSetupRows, -1, 6).run(false); }

void setup_printer_menu() { TransientMenu("\xB4 Printer Select \xC3", kPrinterRows, 5, 10).run(true); }

void setup_label_menu() { TransientMenu("\xB4 Lable Selction Menu \xC3", kLabelRows, 7, 10).run(false); }
