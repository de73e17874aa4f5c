// The built-in printer models and their control strings, byte for byte. A row
// holds the name and nine strings; each string ends at its first NUL.
#include "print/prn.h"

namespace {
constexpr char ESC = 27;
constexpr char SO = 14;
constexpr char SI = 15;
constexpr char DC2 = 18;
constexpr char DC3 = 19;
constexpr char DC4 = 20;
constexpr char SUB = 26;
constexpr char US = 31;
constexpr char SP = 32;
}  // namespace

constexpr PrinterEntry printer_table[kPrinterCount] = {
    // 0: Epson-compatible nine-pin command set.
    {"Epson Compatible",
     {ESC, 'W', 1}, {ESC, 'W'},      // wide on / off
     {ESC, SI}, {ESC, DC2},          // condensed on / off
     {ESC, 'G'}, {ESC, 'H'},         // double strike on / off
     {ESC, '-', 1}, {ESC, '-'},      // underline on / off
     {ESC, 64}},                     // reset
    // 1: Brother M-1409: as Epson, but condensed without the ESC.
    {"Brother M-1409",
     {ESC, 'W', 1}, {ESC, 'W'},
     {SI}, {DC2},
     {ESC, 'G'}, {ESC, 'H'},
     {ESC, '-', 1}, {ESC, '-'},
     {ESC, 64}},
    // 2: Tandy DMP200: its own control codes; underline is SI / SO alone.
    {"Tandy DMP200",
     {ESC, SO}, {ESC, SI},
     {ESC, DC4}, {ESC, DC3},
     {ESC, US}, {ESC, SP},
     {SI}, {SO},
     {ESC, DC3}},
    // 3: Toshiba P321/351: ESC with printable letters; wide off is ESC '"'.
    {"Toshiba P321/351",
     {ESC, '!'}, {ESC, 34},
     {ESC, '['}, {ESC, ']'},
     {ESC, 'K', 2}, {ESC, 'M'},
     {ESC, 'I', 1}, {ESC, 'J'},
     {ESC, SUB, 'I'}},
};

constexpr PrinterScript printer_script_table[kScriptPrinters] = {
    // 0: Epson Compatible
    {{ESC, 'S', 1}, {ESC, 'T'}, {ESC, 'A', 6}},
    // 1: Brother M-1409
    {{ESC, 'S', 1}, {ESC, 'T'}, {ESC, 'A', 6}},
};
