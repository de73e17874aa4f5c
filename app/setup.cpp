// The Setup Menu, Printer Select and the label menu.
#include "app/setup.h"

#include <cstdint>

#include "app/app.h"
#include "print/prn.h"
#include "screen/kbd.h"
#include "screen/menu.h"
#include "screen/scr.h"
#include "screen/text.h"
#include "screen/win.h"

namespace {

const char* const kSetupItems[] = {"    Select Printer Type    ", "    Select Label Type ", "    Return ", nullptr};
const int16_t kSetupHot[] = {11, 11, 4};

const char* const kPrinterItems[] = {"    Epson Compatible     ", "    Brother M-1049  ", "    Tandy DMP-200 ",
                                     "    Toshiba P321/P351 ", "    Return  ", nullptr};
const int16_t kPrinterHot[] = {4, 4, 4, 5, 4};
constexpr int kPrinterReturn = 4;

const char* const kLabelItems[] = {"    Mailing Label (3-1/2 X 15/16)    ",
                                   "    3.5 Disk Label (2-3/4 X 2-3/4 [Avery# 4240]) ",
                                   "    5-1/4 Disk Label (4-3/4 X 1-1/4 [Avery# 4241])", "    Return ", nullptr};
const int16_t kLabelHot[] = {4, 4, 4, 4};
constexpr int kLabelReturn = 3;

// A menu that exists only while it runs: built and shown by the constructor,
// hidden and destroyed when it goes out of scope.
class TransientMenu {
 public:
  TransientMenu(const char* title, const char* const* items, const int16_t* hot, int col, int row)
      : def_(menu_std_def(title, items, hot)) {
    if (menu_open(&w_, &def_, 0, 0) < 0) {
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

  bool built() const { return w_ != nullptr; }
  int run() { return menu_run(w_); }

 private:
  MenuDef def_;
  Window* w_ = nullptr;
};

}  // namespace

void setup_menu() {
  TransientMenu menu("\xB4 Setup Menu \xC3", kSetupItems, kSetupHot, -1, 6);
  if (!menu.built()) return;
  for (;;) {
    switch (menu.run()) {
      case 0:
        setup_printer_menu();
        break;
      case 1:
        setup_label_menu();
        break;
      case 2:
        return;
      default:
        break;
    }
  }
}

void setup_printer_menu() {
  TransientMenu menu("\xB4 Printer Select \xC3", kPrinterItems, kPrinterHot, 5, 10);
  if (!menu.built()) return;
  scr_set_blink(0);
  for (;;) {
    const int choice = menu.run();
    if (choice == kPrinterReturn) return;
    if (choice >= 0 && choice < kPrinterReturn) prn_select(choice, label_type);
    scr_set_blink(0);
  }
}

void setup_label_menu() {
  TransientMenu menu("\xB4 Lable Selction Menu \xC3", kLabelItems, kLabelHot, 7, 10);
  if (!menu.built()) return;
  for (;;) {
    const int choice = menu.run();
    if (choice == kLabelReturn) return;
    if (choice >= 0 && choice < kLabelReturn) prn_select(printer_no, choice);
  }
}
