// DOS drives and paths on Linux: each drive letter maps to a host directory,
// every drive has its own current directory, and DOS paths (backslashes,
// any case) resolve case-insensitively inside the drive's root, never above
// it. Program code names files only by DOS paths; platform/ turns them into
// host paths here.
#pragma once

#include <string>

// DOS error codes returned by the path and file services.
enum DosError {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosNoMemory = 8,
  kDosDataError = 23,      // damaged data on the medium
  kDosUnknownMedia = 26,   // no file system DOS knows
  kDosSectorNotFound = 27,
  kDosInvalidDrive = 15,
  kDosCurrentDir = 16,   // attempt to remove the current directory
  kDosNotSameDevice = 17,
  kDosNoMoreFiles = 18,
  kDosWriteProtect = 19,
  kDosNotReady = 21,
  kDosWriteFault = 29,
  kDosReadFault = 30,
  kDosGeneralFailure = 31,
  kDosSharingViolation = 32,  // another program has the file locked
  kDosDiskFull = 39,
  kDosFileExists = 80,
};

constexpr int kDosDrives = 26;

// Maps drive letter (A..Z, either case) to a host directory (a relative one
// is taken from the host's current directory now); an empty host_dir unmaps
// it, and unmapping the current drive makes C: current. The directory need
// not exist yet: until it does, the drive is "not ready". A path naming a
// regular file or a block device maps the drive to the FAT file system on
// it instead, read-only (platform/fat_drive.h); which of the two a drive is
// follows from what the path names at each access. Returns 0, or -1
// for a bad letter. Mapping a drive sets its current directory to its root.
int dos_map_drive(char letter, const std::string& host_dir);
// For the commands that take a Linux path: maps drive letter to the
// directory of host_file (a relative path is taken from the host's current
// directory) and gives the DOS path the file has there: "C:\KORVIL.DB", or
// for a host name that is not 8.3 its alias, "C:\MYCATA~1.DB". The file
// need not exist. 0, or -1 for a bad letter or a path naming no file.
int dos_map_host_file(char letter, const std::string& host_file, std::string* dos_path);
// Makes the host's current directory the DOS start-up directory once the
// drives are mapped: the drive whose root holds it (the current drive
// first, then C: to Z:, then A: and B:) becomes current, with its current
// directory there. When no drive holds it, the first unmapped letter from
// D: on is mapped to it. 0, or -1 when the host cannot name its directory
// or every letter is taken.
int dos_start_in_host_cwd();
// The host directory of drive (0 = A:), empty when unmapped.
std::string dos_drive_root(int drive);
// Restores the default mapping: C: is the host root "/", no other drive is
// mapped, C: is current and its current directory is the host's current
// directory. When the host cannot name that directory (it has been removed),
// C: has no current directory until dos_chdir gives it one: dos_get_cwd and
// relative paths on C: answer kDosPathNotFound rather than the root.
void dos_reset_drives();

// Current drive, 0 = A:.
int dos_get_drive();
// Selects the current drive (0 = A:); returns the number of logical drives
// (the last mapped letter + 1, at least 3), like the DOS select-disk call.
// Selecting an unmapped drive leaves the current drive as it was.
int dos_set_drive(int drive);
// Current directory of drive (0 = A:, -1 = current drive) without drive and
// leading backslash, upper-cased as DOS shows it: "" for the root,
// "KORVIL\DATA" for a sub-directory, host names that are not 8.3 by their
// aliases ("/tmp/My Folder.d/korvil-build" -> "TMP\MYFOLD~1.D\KORVIL~1").
// A deep host directory gives a text longer than the 63 characters DOS
// could hold: callers that keep it in a DOS-sized buffer check the length
// (the engine refuses such file names with its own error). Returns 0,
// kDosInvalidDrive, or kDosPathNotFound (*dir untouched) when the drive has
// no current directory.
int dos_get_cwd(int drive, std::string* dir);
// Changes the current directory of the path's drive (the current drive
// when the path has none). Returns 0, kDosPathNotFound, kDosInvalidDrive or
// kDosNotReady.
int dos_chdir(const std::string& path);

// Makes a full DOS path: "X:\DIR\NAME.EXT", upper-cased, from an absolute
// or relative path ('/' taken as '\'), resolving "." and ".." and cutting
// names to 8.3 as DOS does ("LONGNAME1.TEXT" -> "LONGNAME.TEX"). Returns 0,
// or a DOS error code: kDosInvalidDrive, kDosPathNotFound when ".." would
// climb above the root or the drive has no current directory. Like
// dos_get_cwd, the result is as long as the host directory makes it.
int dos_full_path(const std::string& path, std::string* full);

// Resolves a DOS path to a host path. Each component is first brought to
// DOS's limits (name cut to 8 characters, extension to 3) and then matched,
// letter case ignored, against the 8.3 names the directory shows (host names
// that are not 8.3 are reached by their short alias, see dos_dir.h); the
// last component need not exist and then keeps the case it was given in.
// Symbolic links are followed only while they stay inside the drive's root.
// Returns 0, kDosInvalidDrive (unmapped), kDosNotReady (drive mapped but its
// directory is missing or unreadable, after the critical-error handler was
// asked), kDosPathNotFound (a directory on the way does not exist, a
// component DOS would not accept, ".." above the root, a link leading out of
// the drive), or kDosAccessDenied (the last component is such a link).
int dos_to_host(const std::string& path, std::string* host);

// Maps an errno value from a host call on a drive to the DOS error code.
int dos_error_from_errno(int err);
