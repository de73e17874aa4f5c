// The printer sink's PDF job handler: the platform collects a job's bytes
// and hands them here at the job's end, since only print/ can draw them.
#include "app/pdf_jobs.h"

#include <cstdio>
#include <cstdlib>
#include <string>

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

void write_job(const PrnPdfJob& job) {
  PdfJobOptions options;
  options.printer = printer_no;
  options.label_type = label_type;
  const int sheet = pdf_sheet_from_name(job.sheet);
  options.sheet = sheet < 0 ? kPdfSheetContinuous : static_cast<PdfSheet>(sheet);
  PdfResult result;
  if (pdf_render_job(*job.bytes, options, job.path, &result) == 0) return;
  if (app_screen_is_open() && !app_is_exiting()) {
    char text[81];
    std::snprintf(text, sizeof text, "Cannot write %.40s ... Press any key", file_name(job.path).c_str());
    snd_error();
    msg_line(text);
    kbd_getkey();
    msg_line("");
    return;
  }
  std::fprintf(stderr, "korvil: cannot write %s: %s\n", job.path.c_str(), result.error.c_str());
}

// The job still open when the program ends is finished before the
// program's static objects go.
void finish_last_job() {
  plat_prn_close();
  pdf_release_fonts();
}

}  // namespace

void app_pdf_install() {
  plat_prn_set_pdf_handler(write_job);
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(finish_last_job);
  }
}
