// The printer sink's PDF job handler: the platform hands a job's bytes here
// as they come, since only print/ can draw them; each page is drawn and
// written as soon as the bytes reach past it.
#include "app/pdf_jobs.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/app.h"
#include "platform/printer.h"
#include "print/pdf_draw.h"
#include "print/prn.h"
#include "screen/kbd.h"
#include "screen/text.h"

namespace {

// The message line holds 80 columns: the file is named without its
// directory there.
std::string file_name(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The job being drawn, and the file it goes to.
PdfJob* g_job = nullptr;
std::string g_path;

// Tells the user why a job's file was not written: on the message line
// while the screen is up (screen_text, which waits for a key), on the
// standard error after it (error, in full).
void tell(const char* screen_text, const std::string& error) {
  if (app_screen_is_open() && !app_is_exiting()) {
    snd_error();
    msg_line(screen_text);
    kbd_getkey();
    msg_line("");
    return;
  }
  std::fprintf(stderr, "korvil: %s\n", error.c_str());
}

void report_failure(const std::string& error) {
  char text[81];
  std::snprintf(text, sizeof text, "Cannot write %.40s ... Press any key", file_name(g_path).c_str());
  tell(text, "cannot write " + g_path + ": " + error);
}

// The printer model and the label stock are the ones selected when the job
// starts; the job's first byte comes after the ready prompt.
bool begin_job(const PrnPdfJob& job) {
  PdfJobOptions options;
  options.printer = printer_no;
  options.label_type = label_type;
  const int sheet = pdf_sheet_from_name(job.sheet);
  options.sheet = sheet < 0 ? kPdfSheetContinuous : static_cast<PdfSheet>(sheet);
  std::string error;
  g_path = job.path;
  // Without the drawing library no job can be drawn: the user hears why
  // before the printer reads as not ready.
  if (!pdf_library_open(&error)) {
    tell("The PDF drawing library cannot be opened ... Press any key", error);
    return false;
  }
  g_job = pdf_job_begin(options, job.path, &error);
  if (!g_job) report_failure(error);
  return g_job != nullptr;
}

void job_bytes(const char* data, size_t size) {
  if (g_job) pdf_job_feed(g_job, std::string_view(data, size));
}

void end_job() {
  if (!g_job) return;
  PdfResult result;
  PdfJob* job = g_job;
  g_job = nullptr;
  if (pdf_job_end(job, &result) != 0) report_failure(result.error);
}

constexpr PrnPdfHandler kHandler = {begin_job, job_bytes, end_job};

// The job still open when the program ends is finished before the
// program's static objects go.
void finish_last_job() {
  plat_prn_close();
  pdf_release_fonts();
}

}  // namespace

void app_pdf_install() {
  plat_prn_set_pdf_handler(&kHandler);
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(finish_last_job);
  }
}
