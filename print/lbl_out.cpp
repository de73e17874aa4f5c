// The shared label output: abort-aware sends, formatted lines and rows of
// names.
#include "print/lbl_out.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace lbl {

namespace {
// One flag for all the helpers here: once it is set, they return -1 without reaching the printer
// until begin() clears it.
bool g_aborted = false;

int note(int result) {
  if (result < 0) g_aborted = true;
  return result < 0 ? -1 : 0;
}
}  // namespace

void begin() { g_aborted = false; }
bool aborted() { return g_aborted; }
void stop() { g_aborted = true; }

int send(const char* s) { return g_aborted ? -1 : note(prn_puts(s)); }

int send(std::initializer_list<const char*> strings) {
  int r = 0;
  // No early exit is needed: after a failure the remaining sends return -1 at once, so the last
  // result tells of an abort anywhere in the list.
  for (const char* s : strings) r = send(s);
  return r;
}

int spaces(int n) {
  if (g_aborted) return -1;
  return n > 0 ? note(prn_spaces(n, ' ')) : 0;
}

int newline() { return g_aborted ? -1 : note(prn_newline()); }

int newlines(int n) {
  int r = 0;
  for (int i = 0; i < n; ++i) r = newline();
  return r;
}

int text(const char* format, ...) {
  char buf[kPrnLineSize];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  return send(buf);
}

int line(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(prn_line_buffer, kPrnLineSize, format, ap);
  va_end(ap);
  if (g_aborted) {
    // The text is already in the shared buffer by now, so it is emptied rather than left behind
    // unprinted.
    prn_line_buffer[0] = '\0';
    return -1;
  }
  return note(prn_print_line());
}

bool small_print() { return printer_no >= 0 && printer_no < kScriptPrinters; }

int half_of(const char* s) { return static_cast<int>(std::strlen(s)) / 2; }

void copy(char* to, size_t size, const char* s) { std::snprintf(to, size, "%s", s ? s : ""); }

void Row::clear() {
  count = 0;
  for (auto& c : cell) c[0] = '\0';
}

void Row::add(const char* name) {
  if (count >= kMaxCells) return;
  copy(cell[count++], sizeof cell[0], name);
}

// The formats are the label layouts' literal rows, passed through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
int print_row(const char* format, const Row& row) {
  // All five cells are passed whatever the format takes; a three-column format ignores the surplus
  // arguments.
  return line(format, row.cell[0], row.cell[1], row.cell[2], row.cell[3], row.cell[4]);
}
#pragma GCC diagnostic pop

}  // namespace lbl

namespace lbl {

int centred_title(const char* title, int before, int after) {
  const int len = static_cast<int>(std::strlen(title));
  send(" ");
  spaces(before - len / 2);
  send(title);
  spaces(after - len / 2);
  // This keeps the width the same for odd and even lengths: with 7 and 8, a title of 4 gives
  // 1+5+4+6+1 and one of 5 gives 1+5+5+6, both 17.
  if (len % 2 == 0) send(" ");
  return newline();
}

int framed_title(const char* title, const char* mark) {
  const int len = static_cast<int>(std::strlen(title));
  send(mark);
  spaces(16 - len / 2);
  send(title);
  // The larger half comes off this side, so an odd length still fills 34: a title of 17 gives
  // 1+8+17+7+1.
  spaces(16 - (len - len / 2));
  send(mark);
  return newline();
}

}  // namespace lbl
