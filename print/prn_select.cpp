// Printer selection: the active printer's control strings from the table.
#include <cstdio>
#include <cstring>

#include "print/prn.h"

// Makes one row of the printer tables current by copying its strings into ActivePrinter. Until the
// first prn_select those strings are empty although printer_no already reads 0.
ActivePrinterCodes ActivePrinter;
int printer_no = 0;
int label_type = 0;

namespace {

PrnSelectHook g_select_hook = nullptr;

// Copies all eight bytes, so the NUL padding wipes a longer old string: ESC "W" over ESC "W" 1
// leaves no 1 behind.
void copy_code(PrnCode& to, const PrnCode& from) { std::memcpy(to, from, kPrnCodeSize); }

}  // namespace

void prn_set_select_hook(PrnSelectHook hook) { g_select_hook = hook; }

void prn_select(int printer, int label) {
  // An unknown number selects printer 0, its script strings included.
  if (printer < 0 || printer >= kPrinterCount) printer = 0;
  printer_no = printer;
  // Stored as given, with no range check, unlike printer.
  label_type = label;
  if (printer < kScriptPrinters) {
    const PrinterScript& s = printer_script_table[printer];
    copy_code(ActivePrinter.script_on, s.script_on);
    copy_code(ActivePrinter.script_off, s.script_off);
    copy_code(ActivePrinter.line_spacing, s.line_spacing);
  }
  const PrinterEntry& e = printer_table[printer];
  // Cuts a name at 20 characters and always ends it with a NUL.
  std::snprintf(ActivePrinter.name, sizeof ActivePrinter.name, "%s", e.name);
  copy_code(ActivePrinter.wide_on, e.wide_on);
  copy_code(ActivePrinter.wide_off, e.wide_off);
  copy_code(ActivePrinter.condensed_on, e.condensed_on);
  copy_code(ActivePrinter.condensed_off, e.condensed_off);
  copy_code(ActivePrinter.strike_on, e.strike_on);
  copy_code(ActivePrinter.strike_off, e.strike_off);
  copy_code(ActivePrinter.underline_on, e.underline_on);
  copy_code(ActivePrinter.underline_off, e.underline_off);
  copy_code(ActivePrinter.reset, e.reset);
  // Last, so the hook finds the numbers and strings already changed.
  if (g_select_hook) g_select_hook();
}
