// PDF jobs of the printer sink: with --printer pdf:PATH every print job is
// drawn as the selected printer model would print it, on the selected label
// stock (or report pages), and written as one PDF file. Included by the
// program's entry only.
#pragma once

// Registers the job handler with the printer sink and makes sure the last
// job is written when the program ends.
void app_pdf_install();
