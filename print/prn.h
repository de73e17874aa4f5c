// Printer control: the table of the four built-in printer models, the active
// printer's control strings, and the output primitives every print job uses
// (readiness polling with the "Printer NOT READY .." box, byte and string
// output, line and page counting with form feeds, the ready prompt, the abort
// key and the counter line). One set of counters serves the whole program.
//
// A print job runs: prn_ready_prompt (Esc cancels before anything is sent),
// prn_wait_ready, prn_show_status_window, the layout's output through the
// primitives with prn_check_abort between records, prn_hide_status_window,
// prn_end_job.
#pragma once

#include <cstdint>

// ---- the printer table --------------------------------------------------------
// A control string: bytes ended by NUL. It is sent together with its NUL
// (prn_puts), so {27, 'W'} reaches the printer as 27, 87, 0.
constexpr int kPrnCodeSize = 8;
using PrnCode = char[kPrnCodeSize];

struct PrinterEntry {
  const char* name;
  PrnCode wide_on, wide_off;            // double width
  PrnCode condensed_on, condensed_off;  // condensed print
  PrnCode strike_on, strike_off;        // double strike
  PrnCode underline_on, underline_off;  // underline
  PrnCode reset;                        // reset the printer
};

// The three extra strings of the printers that can print half-height script.
struct PrinterScript {
  PrnCode script_on;     // subscript on (backup labels)
  PrnCode script_off;    // super/subscript off
  PrnCode line_spacing;  // 6/72-inch line spacing
};

constexpr int kPrinterCount = 4;
constexpr int kScriptPrinters = 2;  // printers 0 and 1 have PrinterScript strings
extern const PrinterEntry printer_table[kPrinterCount];
extern const PrinterScript printer_script_table[kScriptPrinters];

// The selected printer: its name (shown in the status line, up to 20
// characters) and its twelve strings, each in its own buffer.
constexpr int kPrnNameSize = 21;
struct ActivePrinterCodes {
  char name[kPrnNameSize];
  PrnCode wide_on, wide_off;
  PrnCode condensed_on, condensed_off;
  PrnCode strike_on, strike_off;
  PrnCode underline_on, underline_off;
  PrnCode reset;
  // Filled only when a printer below kScriptPrinters is selected; later
  // choices of other printers leave them as they were (every use is guarded
  // by printer_no < kScriptPrinters).
  PrnCode script_on, script_off, line_spacing;
};
extern ActivePrinterCodes ActivePrinter;

// ---- settings and counters ------------------------------------------------------
extern int printer_no;   // 0..3, the selected row of printer_table
extern int label_type;   // 0..2, the selected label stock, saved beside printer_no
extern int prn_line_no;  // line on the current page, 1 at the top
extern int prn_page_no;  // page number, + 1 at every form feed
extern int prn_record_count;  // the count the walks show on the counter line
// Lines on a page: the newline that ends line kPrnPageLines sends a form feed.
constexpr int kPrnPageLines = 59;
// One line being built by a layout (the longest is 80 characters); layouts
// format into it with snprintf(prn_line_buffer, kPrnLineSize, ...).
constexpr int kPrnLineSize = 266;
extern char prn_line_buffer[kPrnLineSize];

// ---- selection -------------------------------------------------------------------
// Called after every prn_select: the application saves the configuration
// and redraws the printer status line there. Null: nothing more happens.
using PrnSelectHook = void (*)();
void prn_set_select_hook(PrnSelectHook hook);
// Sets printer_no and label_type, copies the printer's strings into
// ActivePrinter (printer 0 for a number outside 0..3) and calls the hook.
void prn_select(int printer, int label);

// ---- output primitives ------------------------------------------------------------
// All return -1 when the user aborted in the "Printer NOT READY .." box;
// callers end the job at their next check. Called again after an abort, a
// primitive asks again while the printer is still not ready.
//
// Waits until the printer is ready: 0, or -1 on abort. A busy printer is
// polled silently; a fault shows the NOT READY box.
int prn_wait_ready();
// One byte: 0 sent, -1 abort. A failed byte is not sent a second time.
int prn_putc(int byte);
// The bytes of s and its terminating NUL: 0, or -1 at the first abort.
// A null s sends nothing.
int prn_puts(const char* s);
// n bytes of the given value: n, or -1 on abort.
int prn_spaces(int n, int byte);
// CR LF; counts the line and sends a form feed after line kPrnPageLines.
int prn_newline();
// FF; the next line is line 1 of the next page (counters unchanged on abort).
int prn_formfeed();
// prn_puts of prn_line_buffer and a newline, then clears the buffer: -1 when
// the line was not sent (the newline is tried all the same), else 0.
int prn_print_line();
// Finishes the job on the printer side: the sink is closed so that a print
// command sees the end of its input. The next byte starts a new job. A print
// command that then exits with a failure is told on the message line
// ("Printer command failed (exit status N) ... Press any key").
void prn_end_job();

// ---- boxes and the counter line ---------------------------------------------------
// These reach the screens the flows installed (print/prn_ui.h).
// "Please Ready Your Printer ..": kPrnEscape when the user pressed Esc, else 0.
constexpr int kPrnEscape = 27;
int prn_ready_prompt();
// "Printer NOT READY ..": -1 on Esc, 0 on Enter (the caller polls again).
int prn_not_ready_box();
// If a key waits: Esc prints "-Aborted by user-" and a form feed and
// returns -1; any other key is consumed. Else 0.
int prn_check_abort();
// "Record(s) printed [c] nnnn" with the next spinner character on row 1 of
// the printing status window (flows/prn_dialogs.h).
void prn_show_count(int count);
// Shows the printing status window at its place / hides it; -1 when it is
// already in that state or was never built.
int prn_show_status_window();
int prn_hide_status_window();
