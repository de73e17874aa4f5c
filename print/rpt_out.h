// What the report sources share: "print" (a formatted line built in
// prn_line_buffer and sent with its newline) and "send" (a formatted text
// without newline), the selection's text tests, the fields a walk writes
// through its value table, and the job's start and end on the printer.
// Included only by print/rpt_*.cpp and the label sources of print/.
#pragma once

struct CatalogFields;
struct DbHandle;
struct IndexHandle;

namespace rpt {

// The output of one piece of a report (a heading, a line): each call sends
// through the printer primitives until one of them reports an abort; after
// that nothing more of the piece is sent, so one Esc in the NOT READY box
// ends it instead of a box for every remaining part.
class Out {
 public:
  // A formatted line built in prn_line_buffer, then its newline.
  Out& print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A formatted text without newline, sent as one string (with its NUL).
  Out& send(const char* format, ...) __attribute__((format(printf, 2, 3)));
  Out& spaces(int n, char byte = ' ');
  Out& newline();
  // n copies of byte and a newline (the rules of "=" and "-").
  Out& rule(int n, char byte);
  Out& formfeed();
  // 0, or -1 once the printer aborted.
  int result() const { return ok_ ? 0 : -1; }

 private:
  bool ok_ = true;
};

// Text tests of the reports ignore the case of the letters A to Z only.
bool begins_with(const char* s, const char* prefix);
bool same_text(const char* a, const char* b);

// The field of rec behind entry pos of a value table (pointers into rec),
// and a copy of text into it, cut to the field's size.
void set_value(CatalogFields* rec, const char* const* values, int pos, const char* text);

// Sets the line, page and record counters to 1 for a new report.
void reset_counters();
// The ready prompt and the wait for the printer: true when the job may go
// on; false when the user cancelled (nothing has been sent then).
bool start_job();
// Shows the counter line with prn_record_count and counts the record.
void count_record();
// Hides the status window and closes the job on the printer side.
void end_job();
// A notice of text through the installed screens (prn_notice): the error
// sound, text on the message line and a key.
void notice(const char* text);
// notice of "No match FOUND ... Press any key".
void no_match_notice();
// The engine's error box when an index step failed (result -1).
void check_engine(int result);

}  // namespace rpt
