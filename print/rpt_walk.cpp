// The index walks of the one-line listings and of the mailing labels: a
// typed selection printed by prefix over the whole index, a blank one (or an
// exact selection of labels) walked entry by entry, each entry printed with
// a page break and a new heading when the page is full.
#include <cstdio>
#include <string>

#include "catalog/cat_schema.h"
#include "db/db.h"
#include "print/lbl.h"
#include "print/prn.h"
#include "print/rpt.h"
#include "print/rpt_out.h"

namespace {

constexpr int kFF = 12;
// The last line a report entry may start on; the next entry begins a page.
constexpr int kLastEntryLine = 58;
constexpr int kPageWidth = 80;

bool is_report(int kind) { return kind != kRptMailing; }

// The typed selection, kept while the walk overwrites the record.
std::string take_selection(const char* const* values, int select_field) {
  std::string s = values[select_field];
  std::snprintf(rpt_criteria, sizeof rpt_criteria, "%s", s.empty() ? "ALL" : s.c_str());
  return s;
}

// A tray or disk number is selected whole: "1" is tray 1, not trays 10-19.
bool selects_whole(const CatalogFields* rec, const char* const* values, int select_field) {
  return values[select_field] == rec->disktray || values[select_field] == rec->diskno;
}

// The record just read is one the listing prints: its selection field
// begins with the typed text (is the typed number, when whole) and it is of
// the listing's record kind.
bool selected(const char* const* values, const char* kind_value, int select_field, int kind_field,
              const std::string& s, bool whole) {
  const char* v = values[select_field];
  return (whole ? rpt::same_text(v, s.c_str()) : rpt::begins_with(v, s.c_str())) &&
         rpt::begins_with(values[kind_field], kind_value);
}

// The report's last line: 33 spaces and the end text.
void end_of_report() {
  rpt::Out out;
  out.spaces(kPageWidth / 2 - 7).send("-End of report-");
}

// Reads the index's next entry: 1 on a record, else the walk is over (an
// engine failure has shown its box).
int next_record(DbHandle* db, IndexHandle* idx, CatalogFields* rec) {
  const int r = idx_next(db, idx);
  rpt::check_engine(r);
  if (r != kDbOk) return r;
  return cat_load_record(db, idx, rec);
}

}  // namespace

namespace {

// Prints the record rec holds, as rpt_print_entry does.
int print_loaded_entry(DbHandle* db, IndexHandle* idx, CatalogFields* rec) {
  rpt::count_record();
  if (is_report(rpt_kind) && prn_line_no > kLastEntryLine) {
    if (prn_putc(kFF) < 0) return -1;
    ++prn_page_no;
    prn_line_no = 1;
    if (rpt_heading(rpt_kind, *rec) < 0) return -1;
  }
  if (rpt_kind == kRptMailing) {
    const int r = lbl_print_catalogued(db, idx, rec);
    prn_line_no = 1;
    return r < 0 ? -1 : 0;
  }
  return rpt_line(rpt_kind, *rec);
}

}  // namespace

int rpt_print_entry(DbHandle* db, IndexHandle* idx, CatalogFields* rec) {
  if (cat_load_record(db, idx, rec) != kDbOk) return -1;
  return print_loaded_entry(db, idx, rec);
}

void rpt_listing(DbHandle* db, IndexHandle* idx, const char* const* values, const char* kind_value, int kind,
                 int select_field, int kind_field, CatalogFields* rec) {
  rpt::reset_counters();
  const std::string s = take_selection(values, select_field);
  if (s.empty()) {
    rpt_walk(db, idx, values, kind_value, kind, select_field, kind_field, rec);
    return;
  }
  rpt_kind = kind;
  if (!rpt::start_job()) return;
  prn_show_status_window();
  rpt::set_value(rec, values, kind_field, kind_value);
  const bool whole = selects_whole(rec, values, select_field);
  const int found = idx_find(db, idx, values);
  rpt::check_engine(found);
  // The prefix test runs over the whole index, so a selection without an
  // exact match starts at the first entry; a whole number without one
  // selects nothing.
  int r = found == kFoundExact ? kDbOk : whole ? kAtEnd : idx_first(db, idx);
  if (r == kDbOk) r = cat_load_record(db, idx, rec);
  // An empty index (or one that cannot be read) gets the heading and the
  // end line only: the record holds none to print.
  bool ended = rpt_heading(kind, *rec) < 0;
  if (!ended && r == kDbOk && selected(values, kind_value, select_field, kind_field, s, whole)) {
    rpt::count_record();
    ended = rpt_line(kind, *rec) < 0;
  }
  while (!ended && r == kDbOk) {
    if (prn_check_abort() < 0) {
      rpt::end_job();
      return;
    }
    r = next_record(db, idx, rec);
    if (r != kDbOk) break;
    if (selected(values, kind_value, select_field, kind_field, s, whole)) {
      rpt::set_value(rec, values, kind_field, kind_value);
      ended = rpt_print_entry(db, idx, rec) < 0;
    } else if (whole) {
      break;  // the entries of one key stand together: the next key ends them
    }
  }
  end_of_report();
  prn_hide_status_window();
  prn_newline();
  rpt::end_job();
}

int rpt_walk(DbHandle* db, IndexHandle* idx, const char* const* values, const char* kind_value, int kind,
             int select_field, int kind_field, CatalogFields* rec) {
  rpt::reset_counters();
  const std::string s = take_selection(values, select_field);
  rpt_kind = kind;
  if (!rpt::start_job()) return -1;
  prn_show_status_window();
  rpt::set_value(rec, values, kind_field, kind_value);
  if (s.empty()) {
    // The first entry of the record kind gives the key to start from.
    int r = idx_first(db, idx);
    rpt::check_engine(r);
    if (r == kDbOk) r = cat_load_record(db, idx, rec);
    while (r == kDbOk && !rpt::begins_with(values[kind_field], kind_value)) r = next_record(db, idx, rec);
    if (r != kDbOk) {
      rpt::end_job();
      return -1;
    }
    rpt::set_value(rec, values, kind_field, kind_value);
  }
  const int found = idx_find(db, idx, values);
  rpt::check_engine(found);
  if (found != kFoundExact || cat_load_record(db, idx, rec) != kDbOk) {
    rpt::end_job();
    return -1;
  }
  bool ended = false;
  int result = 0;
  if (kind == kRptMailing) {
    lbl_print_catalogued(db, idx, rec);
    prn_line_no = 1;
  } else if (rpt_heading(kind, *rec) < 0) {
    ended = true;
    result = -1;
  }
  if (!ended) {
    rpt::count_record();
    if (is_report(kind)) ended = rpt_line(kind, *rec) < 0;
  }
  while (!ended) {
    if (prn_check_abort() < 0) {
      rpt::end_job();
      return 0;
    }
    const int step = idx_next(db, idx);
    rpt::check_engine(step);
    if (step != kDbOk) break;
    if (!s.empty()) {
      // An exact selection: the entries of its key follow one another, so
      // the first entry with another key ends the walk.
      rpt::set_value(rec, values, kind_field, kind_value);
      rpt::set_value(rec, values, select_field, s.c_str());
      const int match = idx_match(db, idx, values);
      rpt::check_engine(match);
      if (match != 1) break;
      ended = rpt_print_entry(db, idx, rec) < 0;
    } else {
      // The record just loaded is the one printed: no second read.
      if (cat_load_record(db, idx, rec) != kDbOk) break;
      if (rpt::begins_with(values[kind_field], kind_value)) ended = print_loaded_entry(db, idx, rec) < 0;
    }
  }
  prn_hide_status_window();
  prn_newline();
  if (is_report(kind)) end_of_report();
  rpt::end_job();
  return result;
}
