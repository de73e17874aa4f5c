#include "platform/dos_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/crit.h"
#include "platform/dos_host.h"
#include "platform/fat_drive.h"
#include "platform/text_util.h"

namespace {

struct Drive {
  std::string root;  // host directory, no trailing '/' (except "/" itself)
  std::vector<std::string> cwd;  // components below the root, host spelling
  bool no_cwd = false;           // the host could not name the start-up directory
};

Drive g_drives[kDosDrives];
int g_current = 2;  // C:
bool g_ready = false;
int g_fault_err = 0;
int g_fault_count = 0;
int g_fault_skip = 0;

void ensure_default() {
  if (g_ready) return;
  g_ready = true;
  for (auto& d : g_drives) d = Drive{};
  g_drives[2].root.assign(1, '/');  // (a string literal here trips a false -Wrestrict in g++ 12)
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf))
    g_drives[2].cwd = text_split(buf, '/');
  else
    g_drives[2].no_cwd = true;  // removed, or too long for the host to name
  g_current = 2;
}

std::string join_host(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool mapped(int drive) {
  return drive >= 0 && drive < kDosDrives && !g_drives[drive].root.empty();
}

// Splits "X:\A\B" into drive, absolute flag and components ('/' counts as '\').
struct Parsed {
  int drive = -1;
  bool absolute = false;
  std::vector<std::string> comps;
};

Parsed parse(const std::string& path) {
  Parsed p;
  size_t i = 0;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    p.drive = std::toupper(static_cast<unsigned char>(path[0])) - 'A';
    i = 2;
  }
  if (i < path.size() && (path[i] == '\\' || path[i] == '/')) p.absolute = true;
  std::string cur;
  for (; i < path.size(); ++i) {
    char c = path[i];
    if (c == '\\' || c == '/') {
      if (!cur.empty()) p.comps.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) p.comps.push_back(cur);
  return p;
}

// One component of an absolute path on a drive: either a host name taken
// from the drive's current directory or a DOS name still to be looked up.
struct Comp {
  std::string name;
  bool host;
};

// Absolute component list of a parsed path on its drive ("." and ".."
// resolved); false when ".." climbs above the root.
bool absolute_comps(const Parsed& p, int drive, std::vector<Comp>* out) {
  std::vector<Comp> comps;
  if (!p.absolute) {
    if (g_drives[drive].no_cwd) return false;
    for (const auto& c : g_drives[drive].cwd) comps.push_back({c, true});
  }
  for (const auto& c : p.comps) {
    if (c == ".") continue;
    if (c == "..") {
      if (comps.empty()) return false;
      comps.pop_back();
      continue;
    }
    comps.push_back({c, false});
  }
  *out = std::move(comps);
  return true;
}

// The host spelling of the entry whose 8.3 name is dos_name (already fitted
// to 8.3) in host directory dir; empty when there is none. A host name that
// is the upper-case 8.3 name itself always owns that spelling (it sorts
// before every other letter case of it), so it needs no directory scan.
std::string find_entry(const std::string& dir, const std::string& dos_name) {
  std::string u = text_upper(dos_name);
  struct stat st;
  if (dos_is_83(u) && lstat(join_host(dir, u).c_str(), &st) == 0) return u;
  for (const auto& a : dos_dir_aliases(dir))
    if (a.dos == u) return a.host;
  // Reached only when no listed name shows as u, so a lower-case host name
  // found here is one the directory would not let us list.
  std::string l = u;
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (dos_is_83(l) && lstat(join_host(dir, l).c_str(), &st) == 0) return l;
  return {};
}

// The 8.3 name host entry name of directory dir shows as.
std::string dos_name_of(const std::string& dir, const std::string& name) {
  if (dos_is_83(name) && name == text_upper(name)) return name;
  return dos_alias_of(dir, name);
}

// The DOS text of a directory below drive's root given by its host
// components: "UTIL\LONGNA~1".
std::string dos_dir_text(int drive, const std::vector<std::string>& comps) {
  std::string out;
  std::string host = g_drives[drive].root;
  // The current directory of an image drive is kept in the volume's names.
  const bool image = fat_drive_is_image(drive);
  for (const auto& c : comps) {
    if (!out.empty()) out += '\\';
    out += image ? c : dos_name_of(host, c);
    host = join_host(host, c);
  }
  return out;
}

// Resolves the components of an absolute path on drive into r.
int resolve_comps(int drive, const std::vector<Comp>& comps, DosResolved* r) {
  const std::string& root = g_drives[drive].root;
  r->drive = drive;
  r->root = root;
  std::string dir = root;
  r->parent = root;
  r->last.clear();
  r->exists = true;
  r->is_root = comps.empty();
  for (size_t i = 0; i < comps.size(); ++i) {
    bool last = i + 1 == comps.size();
    std::string name;
    if (comps[i].host) {
      name = comps[i].name;
      struct stat st;
      if (lstat(join_host(dir, name).c_str(), &st) != 0) name.clear();
    } else {
      std::string fitted;
      if (!dos_component_fit(comps[i].name, &fitted)) return kDosPathNotFound;
      name = find_entry(dir, fitted);
      if (name.empty() && last) {
        r->parent = dir;
        r->last = fitted;
        r->exists = false;
        r->host = join_host(dir, fitted);
        return kDosOk;
      }
    }
    if (name.empty()) return kDosPathNotFound;  // the current directory has gone
    std::string path = join_host(dir, name);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !dos_host_inside(root, path))
      return last ? kDosAccessDenied : kDosPathNotFound;
    if (!last && (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return kDosPathNotFound;
    r->parent = dir;
    r->last = name;
    dir = path;
  }
  r->host = dir;
  return kDosOk;
}

int resolve_parsed(const Parsed& p, DosResolved* out) {
  int drive = p.drive < 0 ? g_current : p.drive;
  if (!mapped(drive)) return kDosInvalidDrive;
  if (int rc = dos_drive_ready(drive)) return rc;
  // An image has no host paths to give; its services go by DOS paths.
  if (fat_drive_is_image(drive)) return kDosAccessDenied;
  std::vector<Comp> comps;
  if (!absolute_comps(p, drive, &comps)) return kDosPathNotFound;
  return resolve_comps(drive, comps, out);
}

}  // namespace

int dos_error_from_errno(int err) {
  switch (err) {
    case 0: return kDosOk;
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kDosPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY: return kDosAccessDenied;
    case EEXIST: return kDosFileExists;
    case EMFILE:
    case ENFILE: return kDosTooManyFiles;
    case ENOMEM: return kDosNoMemory;
    case EROFS: return kDosWriteProtect;
    case EXDEV: return kDosNotSameDevice;
    case EIO: return kDosGeneralFailure;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDosDiskFull;
    case EBADF: return kDosInvalidHandle;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return kDosNotReady;
    default: return kDosGeneralFailure;
  }
}

int dos_map_drive(char letter, const std::string& host_dir) {
  ensure_default();
  int c = std::toupper(static_cast<unsigned char>(letter));
  if (c < 'A' || c > 'Z') return -1;
  Drive& d = g_drives[c - 'A'];
  d.root = host_dir;
  // A relative directory is taken from the host's current directory now, so
  // a later change of it does not move the drive.
  if (!d.root.empty() && d.root[0] != '/') {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf)) d.root = join_host(buf, d.root);
  }
  while (d.root.size() > 1 && d.root.back() == '/') d.root.pop_back();
  d.cwd.clear();
  d.no_cwd = false;
  if (d.root.empty() && g_current == c - 'A') g_current = 2;
  return 0;
}

int dos_map_host_file(char letter, const std::string& host_file, std::string* dos_path) {
  const size_t slash = host_file.find_last_of('/');
  std::string dir = slash == std::string::npos ? std::string(".") : host_file.substr(0, slash);
  const std::string name = slash == std::string::npos ? host_file : host_file.substr(slash + 1);
  if (dir.empty()) dir = "/";  // a file in the host root
  if (name.empty() || name == "." || name == "..") return -1;
  if (dos_map_drive(letter, dir) != 0) return -1;
  const int drive = std::toupper(static_cast<unsigned char>(letter)) - 'A';
  *dos_path = std::string(1, static_cast<char>('A' + drive)) + ":\\" + dos_alias_of(g_drives[drive].root, name);
  return 0;
}

std::string dos_drive_root(int drive) {
  ensure_default();
  if (drive < 0 || drive >= kDosDrives) return {};
  return g_drives[drive].root;
}

void dos_reset_drives() {
  dos_alias_forget();
  g_ready = false;
  ensure_default();
}

int dos_get_drive() {
  ensure_default();
  return g_current;
}

int dos_set_drive(int drive) {
  ensure_default();
  if (mapped(drive)) g_current = drive;
  int last = 2;
  for (int i = 0; i < kDosDrives; ++i)
    if (!g_drives[i].root.empty()) last = i;
  return last + 1;
}

int dos_get_cwd(int drive, std::string* dir) {
  ensure_default();
  if (drive < 0) drive = g_current;
  if (!mapped(drive)) return kDosInvalidDrive;
  if (g_drives[drive].no_cwd) return kDosPathNotFound;
  *dir = dos_dir_text(drive, g_drives[drive].cwd);
  return kDosOk;
}

int dos_full_path(const std::string& path, std::string* full) {
  ensure_default();
  Parsed p = parse(path);
  int drive = p.drive < 0 ? g_current : p.drive;
  if (!mapped(drive)) return kDosInvalidDrive;
  std::vector<Comp> comps;
  if (!absolute_comps(p, drive, &comps)) return kDosPathNotFound;
  std::string out(1, static_cast<char>('A' + drive));
  out += ":\\";
  std::string host = g_drives[drive].root;
  for (size_t i = 0; i < comps.size(); ++i) {
    if (i) out += '\\';
    if (comps[i].host) {
      out += fat_drive_is_image(drive) ? comps[i].name : dos_name_of(host, comps[i].name);
      host = join_host(host, comps[i].name);
    } else {
      // Cut to 8.3 as the lookup would; a name DOS refuses stays as given.
      std::string fitted;
      out += text_upper(dos_component_fit(comps[i].name, &fitted) ? fitted : comps[i].name);
    }
  }
  *full = out;
  return kDosOk;
}

int dos_resolve(const std::string& path, DosResolved* out) {
  ensure_default();
  return resolve_parsed(parse(path), out);
}

int dos_to_host(const std::string& path, std::string* host) {
  DosResolved r;
  int rc = dos_resolve(path, &r);
  if (rc == kDosOk) *host = r.host;
  return rc;
}

int dos_chdir(const std::string& path) {
  ensure_default();
  Parsed p = parse(path);
  const int drive = p.drive < 0 ? g_current : p.drive;
  if (mapped(drive) && fat_drive_is_image(drive)) {
    std::vector<std::string> comps, names;
    int rc = dos_drive_comps(path, nullptr, &comps);
    if (rc == kDosOk) rc = fat_dir_names(drive, comps, &names);
    if (rc == kDosOk) g_drives[drive].cwd = names;
    return rc;
  }
  DosResolved r;
  int rc = resolve_parsed(p, &r);
  // DOS's change-directory call knows only "path not found" for a path that
  // leads nowhere it may go.
  if (rc == kDosAccessDenied) rc = kDosPathNotFound;
  if (rc != kDosOk) return rc;
  struct stat st;
  if (!r.exists || stat(r.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosPathNotFound;
  // Keep the host spelling, so the current directory stays the same one
  // even when the short names of its neighbours change.
  g_drives[r.drive].cwd = text_split(r.host.substr(r.root.size()), '/');
  g_drives[r.drive].no_cwd = false;
  return kDosOk;
}

int dos_drive_comps(const std::string& path, int* drive, std::vector<std::string>* comps) {
  ensure_default();
  Parsed p = parse(path);
  const int d = p.drive < 0 ? g_current : p.drive;
  if (!mapped(d)) return kDosInvalidDrive;
  std::vector<Comp> abs;
  if (!absolute_comps(p, d, &abs)) return kDosPathNotFound;
  comps->clear();
  for (const auto& c : abs) comps->push_back(c.name);
  if (drive) *drive = d;
  return kDosOk;
}

std::string dos_cwd_host(int drive) {
  ensure_default();
  if (!mapped(drive)) return {};
  std::string host = g_drives[drive].root;
  for (const auto& c : g_drives[drive].cwd) host = join_host(host, c);
  return host;
}

bool dos_host_inside(const std::string& root, const std::string& p) {
  char rr[PATH_MAX];
  char rp[PATH_MAX];
  if (!realpath(root.c_str(), rr) || !realpath(p.c_str(), rp)) return false;
  std::string r = rr;
  std::string q = rp;
  if (r == "/") return true;
  return q == r || (q.size() > r.size() && q.compare(0, r.size(), r) == 0 && q[r.size()] == '/');
}

int dos_start_in_host_cwd() {
  ensure_default();
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return -1;
  const std::string cwd = buf;
  // The current drive first, then C: to Z:, then the diskette drives.
  int drive = -1;
  const auto holds = [&cwd](int d) { return mapped(d) && dos_host_inside(g_drives[d].root, cwd); };
  if (holds(g_current)) drive = g_current;
  for (int d = 2; drive < 0 && d < kDosDrives + 2; ++d)
    if (holds(d % kDosDrives)) drive = d % kDosDrives;
  for (int d = 3; drive < 0 && d < kDosDrives; ++d) {
    if (!mapped(d)) {
      dos_map_drive(static_cast<char>('A' + d), cwd);
      drive = d;
    }
  }
  if (drive < 0) return -1;
  char real_root[PATH_MAX], real_cwd[PATH_MAX];
  if (!realpath(g_drives[drive].root.c_str(), real_root) || !realpath(cwd.c_str(), real_cwd)) return -1;
  const std::string root = real_root, here = real_cwd;
  g_drives[drive].cwd = text_split(root == "/" ? here : here.substr(root.size()), '/');
  g_drives[drive].no_cwd = false;
  g_current = drive;
  return 0;
}

int dos_drive_ready(int drive) {
  ensure_default();
  if (!mapped(drive)) return kDosInvalidDrive;
  for (;;) {
    if (fat_drive_is_image(drive)) return fat_drive_ready(drive);
    const std::string& root = g_drives[drive].root;
    struct stat st;
    if (stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(root.c_str(), R_OK | X_OK) == 0)
      return kDosOk;
    if (plat_crit_error(kCritDriveNotReady, drive) != kCritRetry) return kDosNotReady;
  }
}

int dos_media_error(int drive, int err, int write) {
  int crit = -1;
  int code = dos_error_from_errno(err);
  if (err == EROFS) {
    crit = kCritWriteProtect;
  } else if (err == ENOMEDIUM) {
    crit = kCritDriveNotReady;  // the medium was taken out
  } else if (err == EIO) {
    crit = write ? kCritWriteFault : kCritReadFault;
    code = write ? kDosWriteFault : kDosReadFault;
  }
  if (crit < 0) return code;
  if (plat_crit_error(crit, drive) == kCritRetry) return -1;
  return code;
}

void dos_fault_inject(int err, int count, int skip) {
  g_fault_err = err;
  g_fault_count = err ? count : 0;
  g_fault_skip = err ? skip : 0;
}

int dos_fault_point() {
  if (g_fault_count <= 0) return 0;
  if (g_fault_skip > 0) {
    --g_fault_skip;
    return 0;
  }
  --g_fault_count;
  return g_fault_err;
}
