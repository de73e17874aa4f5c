// PDF output of print jobs: draws a job on the pages of its stock with cairo
// (DejaVu Sans Mono, code page 437 as Unicode), page by page as its bytes
// arrive, so that memory stays the same for a job of any length. Included by
// the printer sink's job handler, korvil-pdf and the tests; the file written
// is the caller's.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "print/pdf_layout.h"
#include "print/pdf_render.h"

// No job is laid out on more pages than this; the rest is left out.
constexpr int64_t kPdfMaxPages = 100000;
// Nor are more characters drawn on one page than this (a page full of
// 1/72-inch lines of condensed print holds about 110,000; only text printed
// over itself again and again comes to more): the rest of that page's are
// left out, so that a page never needs more than a few megabytes to draw.
constexpr int64_t kPdfMaxPageGlyphs = 200000;

struct PdfResult {
  PdfStock stock = kPdfStockMailing;  // the stock the job was laid out on
  int64_t cells = 0;          // labels or report forms printed on
  int64_t pages = 0;          // pages written
  int64_t unknown_bytes = 0;  // bytes the printer model skipped
  bool truncated = false;     // pages past kPdfMaxPages were left out
  int64_t crowded = 0;        // characters left out past kPdfMaxPageGlyphs
  std::string error;          // why the file was not written
};

struct PdfJobOptions {
  int printer = 0;            // 0..3 of printer_table
  int label_type = 0;         // 0..2: the label stock of label jobs
  PdfSheet sheet = kPdfSheetContinuous;
  bool report = false;        // report forms even for narrow text
};

// A job being drawn. Its file is written beside path, unnamed where the
// file system allows, and put in place of path only when complete.
struct PdfJob;
// Opens the drawing library, at the first call: false, with error saying
// why, when it cannot be opened. Every job opens it; a caller asks first to
// tell that cause apart from a file that cannot be made.
bool pdf_library_open(std::string* error);
// Starts a job: null, with error set, when the library cannot be opened or
// the file cannot be made.
PdfJob* pdf_job_begin(const PdfJobOptions& options, const std::string& path, std::string* error);
// The job's next bytes, in pieces of any size.
void pdf_job_feed(PdfJob* job, std::string_view bytes);
// Ends the job, writes the file and frees the job: 0, or -1 with
// result->error set (nothing is left at path then).
int pdf_job_end(PdfJob* job, PdfResult* result);
// Drops the job and its unfinished file; the target is left as it was.
void pdf_job_cancel(PdfJob* job);

// A whole job at once: 0, or -1.
int pdf_render_job(std::string_view bytes, const PdfJobOptions& options, const std::string& path,
                   PdfResult* result);
// Frees the font caches that drawing filled, so that a memory checker sees
// a clean exit. Only at the end of a program; drawing later starts afresh.
void pdf_release_fonts();

// Makes every job from now on start as if the drawing library could not be
// opened (false undoes it); for tests of that failure.
void pdf_library_missing_for_test(bool missing);
