// Output and selection helpers of the index reports.
#include "print/rpt_out.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "catalog/cat_schema.h"
#include "print/prn.h"
#include "print/prn_ui.h"

namespace rpt {

namespace {

// Formats report text and hands it to the printer primitives; an Out latches the first failure in
// ok_, so later calls on it do nothing. Text tests fold case here, and set_value writes record
// fields through the value table. A job runs from reset_counters and start_job through
// count_record to end_job.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

Out& Out::print(const char* format, ...) {
  if (!ok_) return *this;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(prn_line_buffer, kPrnLineSize, format, ap);
  va_end(ap);
  // A failed text skips its newline; the shared buffer is emptied either way.
  ok_ = prn_puts(prn_line_buffer) == 0 && prn_newline() == 0;
  prn_line_buffer[0] = '\0';
  return *this;
}

// Formats into a local buffer, leaving prn_line_buffer untouched.
Out& Out::send(const char* format, ...) {
  if (!ok_) return *this;
  char text[kPrnLineSize];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  ok_ = prn_puts(text) == 0;
  return *this;
}

Out& Out::spaces(int n, char byte) {
  // A zero or negative n sends nothing and is no failure, as when an overlong title leaves no
  // margin.
  if (ok_ && n > 0) ok_ = prn_spaces(n, static_cast<unsigned char>(byte)) >= 0;
  return *this;
}

Out& Out::newline() {
  if (ok_) ok_ = prn_newline() == 0;
  return *this;
}

Out& Out::rule(int n, char byte) { return spaces(n, byte).newline(); }

Out& Out::formfeed() {
  if (ok_) ok_ = prn_formfeed() == 0;
  return *this;
}

// An empty prefix matches any text.
bool begins_with(const char* s, const char* prefix) {
  for (; *prefix; ++s, ++prefix) {
    if (*s == '\0' || lower(*s) != lower(*prefix)) return false;
  }
  return true;
}

// "1" and "10" differ: "1" ends before the prefix "10" does.
bool same_text(const char* a, const char* b) { return begins_with(a, b) && begins_with(b, a); }

void set_value(CatalogFields* rec, const char* const* values, int pos, const char* text) {
  const char* target = values[pos];
  // Compares addresses, not text, to find the writable field; without a match rec stays unchanged.
  for (int i = 0; i < kCatFieldCount; ++i) {
    if (cat_field_of(rec, i) == target) {
      std::snprintf(cat_field_of(rec, i), static_cast<size_t>(cat_field_sizes[i]), "%s", text);
      return;
    }
  }
}

void reset_counters() {
  prn_line_no = 1;
  prn_page_no = 1;
  prn_record_count = 1;
}

bool start_job() {
  if (prn_ready_prompt() == kPrnEscape) return false;
  if (prn_wait_ready() == -1) {
    // The job is closed here, so a caller that gets false must not call end_job.
    prn_end_job();
    return false;
  }
  return true;
}

void count_record() { prn_show_count(prn_record_count++); }

void end_job() {
  prn_hide_status_window();
  prn_end_job();
}

void notice(const char* text) { prn_notice(text); }

void no_match_notice() { notice("No match FOUND ... Press any key"); }

void check_engine(int result) {
  if (result == kDbFail) prn_engine_failed();
}

}  // namespace rpt
