// Internal to platform/: the pieces the DOS path, directory and file services
// share. How host names appear as 8.3 names, how a DOS path is resolved to a
// host path inside its drive's root, and how a failing host call becomes a
// DOS error (asking the critical-error handler where DOS would).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct stat;
struct DosDiskFree;

// ---- 8.3 names --------------------------------------------------------------
// A host name and the 8.3 name DOS callers see for it.
struct DosAlias {
  std::string host;  // name in the host directory
  std::string dos;   // upper-case 8.3 name, unique in the directory
};

// 1 when name is already a legal 8.3 name (any letter case): 1-8 name
// characters, optionally a dot and 1-3 extension characters, all from the
// DOS file-name character set. "." and ".." are not names.
bool dos_is_83(const std::string& name);

// The 8.3 names of the entries of host directory dir ("." and ".." left
// out), in byte order of the host names. A legal 8.3 host name shows as
// itself in upper case, unless an earlier host name (byte order) already took
// that spelling; every other name gets a short alias: up to six name
// characters, "~" and the lowest free number, and the first three characters
// of its last extension ("Long file name.text" -> "LONGFI~1.TEX"). Characters
// DOS does not allow become "_", spaces and dots are dropped, and a leading
// dot is skipped. An alias once given stays with its host name for the rest
// of the run (while the name exists and no legal 8.3 name takes the
// spelling), so new or vanished neighbours never move it; fresh names are
// numbered after those, in byte order. The listing and the path resolution
// use this one function, so they always agree. When dir cannot be listed,
// only the names given for it so far that still exist (see dos_alias_of).
std::vector<DosAlias> dos_dir_aliases(const std::string& dir);
// The 8.3 name host entry name of directory dir shows as (upper case of a
// legal 8.3 name, else its alias). When dir may be entered but not listed
// (a parent with mode 711), name gets the alias a listing would most likely
// give it and keeps it for the run, so a path built from it (the start-up
// directory below such a parent) leads back to it.
std::string dos_alias_of(const std::string& dir, const std::string& name);
// Forgets every alias given out (a fresh start, as after dos_reset_drives).
void dos_alias_forget();

// Checks one DOS path component and brings it to DOS's own length limits:
// the name is cut to 8 characters and the extension to 3, letter case kept.
// False when it holds a character DOS does not allow in a file name
// (wildcards, control characters, blanks, "+,;=[]<>|\"") or more than one dot.
bool dos_component_fit(const std::string& comp, std::string* out);

// 11-character directory-entry form of an 8.3 name or pattern: name padded
// to 8, extension to 3, with "*" expanded to "?"s. "." and ".." keep their dots
// in the name field.
std::string dos_fcb_form(const std::string& name);
// DOS wildcard match of an 8.3 name against a pattern, letter case ignored:
// "?" matches one character (or the blank after a short name), "*" the rest
// of the name or extension field; "*.*" matches every name, "*" only names
// without an extension.
bool dos_wild_match(const std::string& pattern, const std::string& name);

// ---- resolution -------------------------------------------------------------
// A DOS path resolved inside its drive.
struct DosResolved {
  int drive = -1;            // 0 = A:
  std::string root;          // the drive's host directory
  std::string host;          // host path of the whole path
  std::string parent;        // host path of the directory holding the last part
  std::string last;          // host spelling of the last part ("" for the root)
  bool exists = false;       // the last part exists (lstat)
  bool is_root = false;      // the path names the drive's root
};

// Resolves path like dos_to_host, going through the critical-error handler
// when the drive's directory is missing or unreadable. Symbolic links are
// followed only while they stay inside the drive's root: a link that points
// outside it, or nowhere, is refused (kDosPathNotFound on the way,
// kDosAccessDenied as the last part), so no DOS path reaches above the root.
int dos_resolve(const std::string& path, DosResolved* out);

// The drive (0 = A:) of a DOS path and its components below the drive's
// root, "." and ".." resolved against the drive's current directory (on a
// drive mapped to an image, the components are DOS names). 0,
// kDosInvalidDrive, or kDosPathNotFound (".." above the root, no current
// directory).
int dos_drive_comps(const std::string& path, int* drive, std::vector<std::string>* comps);
// A search pattern cut into its directory ("A:\SUB\"; "A:." for "A:*.*",
// "." for a bare "*.EXE") and its last part, the names to match. False when
// the last part is empty.
bool dos_split_pattern(const std::string& pattern, std::string* dir_part, std::string* name_pat);

// Host path of drive's current directory (drive mapped, 0 = A:).
std::string dos_cwd_host(int drive);

// 1 when host path p (which must exist) really lies inside root, after every
// symbolic link in it is followed.
bool dos_host_inside(const std::string& root, const std::string& p);

// ---- host entries -----------------------------------------------------------
// stat of host entry path of a drive whose root is root, as the DOS side sees
// it: a symbolic link counts as what it leads to when that is inside root;
// false for a link leading outside or nowhere, and for anything that is
// neither a directory nor a regular file.
bool dos_stat_entry(const std::string& root, const std::string& path, struct stat* st);
// DOS attribute bits of an entry with host name name (see dos_dir.h).
uint8_t dos_stat_attr(const std::string& name, const struct stat& st);
// Its DOS size: 0 for a directory, at most 0xFFFFFFFF.
uint32_t dos_stat_size(const struct stat& st);

// DOS's free-space figures for a drive of total bytes with avail free:
// 512-byte sectors in clusters of up to 64, at most 65535 clusters.
void dos_disk_figures(uint64_t total, uint64_t avail, DosDiskFree* out);

// ---- errors -----------------------------------------------------------------
// Checks that drive (0 = A:) is mapped and its directory can be read. A
// directory that is missing or unreadable is a "Drive not ready" critical
// error: the handler's Retry checks again, any other answer (or no handler)
// gives kDosNotReady. An unmapped drive is kDosInvalidDrive without asking.
int dos_drive_ready(int drive);

// Turns a failed host call's errno into a DOS error code. Media errors go to
// the critical-error handler first, as DOS does: EROFS "Write protect",
// ENOMEDIUM (the medium taken out) "Drive not ready", EIO a read fault or
// (write != 0) a write fault; the result is -1 when the
// handler answered Retry (the caller repeats the call), else the DOS code.
int dos_media_error(int drive, int err, int write);

// Runs a host call (returning 0 or an errno) under dos_media_error's retry
// rule; returns 0 or a DOS error code.
template <class F>
int dos_host_call(int drive, int write, F&& call) {
  for (;;) {
    int err = call();
    if (err == 0) return 0;
    int code = dos_media_error(drive, err, write);
    if (code >= 0) return code;
  }
}

// Test hook: after skip more host calls made through dos_fault_point, the
// next count fail with errno err (err 0 switches it off). Program code never
// sets it.
void dos_fault_inject(int err, int count, int skip = 0);
// Returns the injected errno for this call, or 0.
int dos_fault_point();
