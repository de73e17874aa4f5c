// The critical-error hook: platform/ calls it when a drive or the printer
// fails in a way DOS would report as a critical error, so that the program
// can ask Abort, Retry or Ignore. The application installs the handler.
#pragma once

// DOS critical-error codes.
enum PlatCritCode {
  kCritWriteProtect = 0,
  kCritUnknownUnit = 1,
  kCritDriveNotReady = 2,
  kCritUnknownCommand = 3,
  kCritDataError = 4,
  kCritBadRequest = 5,
  kCritSeekError = 6,
  kCritUnknownMedia = 7,
  kCritSectorNotFound = 8,
  kCritOutOfPaper = 9,
  kCritWriteFault = 10,
  kCritReadFault = 11,
  kCritGeneralFailure = 12,
};

// Answers of the handler.
enum PlatCritAction { kCritIgnore = 0, kCritRetry = 1, kCritAbort = 2 };

// drive: 0 = A:, 1 = B:, ... or -1 for a character device (the printer).
using PlatCritHandler = int (*)(int code, int drive);
void plat_set_crit_handler(PlatCritHandler handler);
// Calls the installed handler; without one the answer is kCritAbort's
// harmless stand-in: the operation fails (returned as kCritIgnore is not
// safe for data), so callers treat "no handler" as a failed operation.
// Returns the handler's PlatCritAction, or -1 when no handler is installed.
int plat_crit_error(int code, int drive);
