// The printer: a byte sink chosen on the command line, served like the PC
// BIOS printer service (write one byte, read the status byte). The default
// is the file korvil.prn in the start-up directory (appended to); a spec
// beginning with '|' pipes the bytes to that command (run by /bin/sh -c);
// "pdf:PATH" hands each job's bytes to the PDF job handler as they come, in
// blocks, and tells it the job's end; any other spec is a file or device path (relative paths are
// taken from the start-up directory). Program code sends bytes here; print/
// builds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Status bits, as the BIOS printer service reports them.
constexpr int kPrnTimeOut = 0x01;     // the sink stopped taking bytes
constexpr int kPrnIoError = 0x08;     // cannot be opened, or a write failed
constexpr int kPrnSelected = 0x10;
constexpr int kPrnOutOfPaper = 0x20;  // the file's disk is full
constexpr int kPrnNotBusy = 0x80;
// Exactly this value means ready to take a byte.
constexpr int kPrnReady = kPrnNotBusy | kPrnSelected;
// Any of these bits means the printer needs the user.
constexpr int kPrnFaultBits = kPrnOutOfPaper | kPrnIoError | kPrnTimeOut;

// Chooses the sink; an empty spec selects the default file. The current sink
// is closed; the new one is opened at the next status or write.
void plat_prn_set_sink(const std::string& spec);
// The sink in use: "|command" or the host path of the file or device.
std::string plat_prn_sink();

// The status byte. A closed sink is opened first: kPrnReady when that works,
// a fault status when it does not (so every call after a failure retries the
// open). Right after a failed write the fault is reported once more before
// the sink is reopened, so the caller sees it and can ask the user.
int plat_prn_status();
// Takes one byte and returns the status byte: kPrnReady, or a fault status
// when the bytes could not be written. Bytes are collected and written in
// blocks (a device or a command also at every line feed and form feed), so
// a fault shows at the write that sends a block. Bytes a failed write did
// not take are kept and sent first once the sink works again; a write error
// closes the sink, a time-out keeps it open.
int plat_prn_write(uint8_t byte);
// Takes bytes as plat_prn_status and plat_prn_write for each of them would,
// as long as that status would be kPrnReady with nothing else to it (no
// fault waiting to be told, no test hook): the number of bytes taken. When
// the write of the last byte taken failed, *status holds its fault status,
// else kPrnReady. Taking fewer bytes than given, without a fault, means the
// next byte needs the status asked first.
size_t plat_prn_write_run(const char* bytes, size_t n, int* status);
// Writes the bytes collected so far: the status after it, as plat_prn_write
// returns it. The job's end calls it, so that a fault can still be shown.
int plat_prn_flush();
// Ends the current job: writes what is collected, closes the file or device,
// or closes the pipe and waits (a bounded time) for the command to finish.
// The next byte opens the sink again. Also runs at program exit. Returns 0, or, when a print command
// took every byte of the job and then failed, its exit status (128 + the
// signal number when a signal ended it, also one sent after the time-out).
int plat_prn_close();

// ---- PDF jobs ---------------------------------------------------------------
// One job of a pdf: sink. The first job of a sink goes to PATH, later ones
// to PATH with -2, -3 ... before the extension.
struct PrnPdfJob {
  std::string path;   // host path of the PDF file to write
  std::string sheet;  // the paper option (plat_prn_pdf_sheet)
  int number;         // 1 for the sink's first job
};
// Draws jobs; the platform cannot, so the program registers them. Until then
// a pdf: sink reads as a printer with an I/O error. A job begins at its
// first byte (a job that sends nothing makes no file); its bytes follow in
// blocks, in order; end comes at the job's end.
struct PrnPdfHandler {
  bool (*begin)(const PrnPdfJob& job);  // false: no file can be made (a fault)
  void (*bytes)(const char* data, size_t size);
  void (*end)();
};
void plat_prn_set_pdf_handler(const PrnPdfHandler* handler);
// The paper of PDF jobs: "continuous" (the default), "a4" or "letter".
void plat_prn_set_pdf_sheet(const std::string& sheet);
std::string plat_prn_pdf_sheet();
// The file of the n-th job (1 first) of a pdf: sink writing path.
std::string plat_prn_pdf_path(const std::string& path, int n);

// ---- test hooks -------------------------------------------------------------
// Capture mode: while on, bytes are kept in memory instead of going to the
// sink and the printer reads as ready (unless writes are made to fail).
// Turning it on empties the captured bytes.
void plat_prn_capture(bool on);
// The bytes written since capture was turned on.
std::string plat_prn_captured();
// The next n writes fail with kPrnIoError (the byte is dropped), then writes
// work again. Works in capture mode and with a real sink; 0 cancels.
void plat_prn_fail_writes(int n);
// Queues a status byte that the next plat_prn_status returns instead of the
// sink's own (a busy printer, out of paper ...); queued bytes come first in
// the order pushed. Turning capture on empties the queue.
void plat_prn_push_status(int status);
// How long a write may wait for a pipe or device to take a byte before it
// reports a time-out (default 15000 ms).
void plat_prn_set_timeout_ms(int ms);
