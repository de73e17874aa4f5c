// The output primitives: every byte of every print job passes prn_putc,
// which waits for the printer and raises the NOT READY box on a fault.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/printer.h"
#include "print/prn.h"
#include "print/prn_ui.h"

int prn_line_no = 1;
int prn_page_no = 1;
int prn_record_count = 0;
char prn_line_buffer[kPrnLineSize];

namespace {
constexpr int kCR = 13;
constexpr int kLF = 10;
constexpr int kFF = 12;
}  // namespace

int prn_wait_ready() {
  for (;;) {
    int status = plat_prn_status();
    if (status == kPrnReady) return 0;
    if (status & kPrnFaultBits) {
      if (prn_not_ready_box() == -1) return -1;
    }
    // Otherwise busy: poll again at once.
  }
}

int prn_putc(int byte) {
  if (prn_wait_ready() == -1) return -1;
  int status = plat_prn_write(static_cast<uint8_t>(byte));
  if (status & kPrnFaultBits) {
    if (prn_wait_ready() == -1) return -1;
  }
  return 0;
}

namespace {
// Sends n bytes as prn_putc of each would: runs of them at once while the
// printer is ready, prn_putc itself for a byte that needs the status asked.
int send_bytes(const char* p, size_t n) {
  size_t at = 0;
  while (at < n) {
    int status = kPrnReady;
    const size_t took = plat_prn_write_run(p + at, n - at, &status);
    at += took;
    if (status & kPrnFaultBits) {
      if (prn_wait_ready() == -1) return -1;
    } else if (took == 0) {
      if (prn_putc(static_cast<unsigned char>(p[at])) == -1) return -1;
      ++at;
    }
  }
  return 0;
}
}  // namespace

int prn_puts(const char* s) {
  if (!s) return 0;  // no string: nothing to send
  return send_bytes(s, std::strlen(s) + 1);  // the NUL goes too
}

int prn_spaces(int n, int byte) {
  char run[128];
  std::memset(run, byte, sizeof run);
  for (int left = n; left > 0; left -= static_cast<int>(sizeof run)) {
    const size_t count = std::min(static_cast<size_t>(left), sizeof run);
    if (send_bytes(run, count) == -1) return -1;
  }
  return n;
}

int prn_newline() {
  if (prn_wait_ready() == -1) return -1;
  if (prn_putc(kCR) == -1) return -1;
  if (prn_putc(kLF) == -1) return -1;
  ++prn_line_no;
  if (prn_line_no > kPrnPageLines) return prn_formfeed();
  return 0;
}

int prn_formfeed() {
  if (prn_putc(kFF) == -1) return -1;
  prn_line_no = 1;
  ++prn_page_no;
  return 0;
}

int prn_print_line() {
  int sent = prn_puts(prn_line_buffer);
  // The line end follows even after an abort: a printer still not ready asks
  // once more, one ready again gets its CR LF and the line is counted.
  prn_newline();
  prn_line_buffer[0] = '\0';
  return sent;
}

void prn_end_job() {
  // The last bytes of the job are written while the user can still be told
  // that the printer is not ready, and retry.
  while (plat_prn_flush() & kPrnFaultBits) {
    if (prn_wait_ready() == -1) break;
  }
  const int failure = plat_prn_close();
  if (failure == 0) return;
  // The command took the bytes and then failed (no printer, a wrong option
  // ...): the job did not reach paper, which the user must hear.
  char text[80];
  std::snprintf(text, sizeof text, "Printer command failed (exit status %d) ... Press any key", failure);
  prn_notice(text);
}
