// DOS file services the file browser needs, on drives mapped to host
// directories (platform/dos_path.h): a file's attributes, date, time and
// size, setting its date and time, delete, rename or move, and copying a
// file. Each returns 0 or a DOS error code (DosError); write-protected media
// and I/O errors go through the critical-error handler first (Retry repeats
// the failed step).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What a directory entry tells about one file or directory.
struct DosFileInfo {
  uint8_t attrib;  // DosAttr bits (platform/dos_dir.h)
  uint16_t time;   // packed DOS time
  uint16_t date;   // packed DOS date
  uint32_t size;   // bytes, at most 0xFFFFFFFF
};

// 0, kDosFileNotFound, kDosPathNotFound, kDosAccessDenied (a link leading
// out of the drive), kDosInvalidDrive, kDosNotReady.
int dos_file_info(const std::string& path, DosFileInfo* info);
// Gives a file the packed date and time (its modification time).
int dos_set_file_time(const std::string& path, uint16_t date, uint16_t time);

// Deletes a file. A directory or a read-only file is kDosAccessDenied, as
// on DOS; a missing one kDosFileNotFound.
int dos_remove(const std::string& path);

// Renames or moves a file or directory on one drive: kDosNotSameDevice
// across drives, kDosAccessDenied when the new name exists (it is never
// replaced) or a directory would move into itself, kDosFileNotFound when the
// old one is missing.
int dos_rename(const std::string& from, const std::string& to);

// How dos_copy_file treats an existing destination.
enum DosCopyMode {
  kDosCopyNew = 0,      // an existing destination gives kDosFileExists
  kDosCopyReplace = 1,  // an existing destination is replaced whole
};
// Copies file from to file to in chunks of chunk bytes (0: 32 KB) and gives
// the copy the source's date and time. The source must be a regular file;
// copying a file onto itself is kDosAccessDenied and leaves it untouched.
// A failure while writing a new file leaves the copy as far as it got. An
// existing file (not read-only: that is kDosAccessDenied) is replaced only
// by a whole copy: it is written beside it under a scratch name, forced to
// the disk and renamed over it, so a failure leaves the old file. Errors:
// kDosFileNotFound, kDosPathNotFound, kDosAccessDenied, kDosFileExists,
// kDosDiskFull, kDosWriteProtect, kDosReadFault, kDosWriteFault, ...
int dos_copy_file(const std::string& from, const std::string& to, int mode, size_t chunk);

// The message for a DOS error code ("Access denied", "Disk full" ...), for
// reports such as "Error <message>".
const char* dos_error_text(int code);
