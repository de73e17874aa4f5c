#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

namespace {

struct Drive {
  std::string root;  // host directory, no trailing '/' (except "/" itself)
  std::vector<std::string> cwd;  // components below the root, host spelling
};

Drive g_drives[kDosDrives];
int g_current = 2;  // C:
bool g_ready = false;

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool iequal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::vector<std::string> split_host(const std::string& path) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : path) {
    if (c == '/') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

void ensure_default() {
  if (g_ready) return;
  g_ready = true;
  for (auto& d : g_drives) d = Drive{};
  g_drives[2].root = "/";
  char buf[PATH_MAX];
  if (getcwd(buf, sizeof buf)) g_drives[2].cwd = split_host(buf);
  g_current = 2;
}

std::string join_host(const std::string& root, const std::vector<std::string>& comps) {
  std::string out = root;
  for (const auto& c : comps) {
    if (out.empty() || out.back() != '/') out += '/';
    out += c;
  }
  return out.empty() ? "/" : out;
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

// Finds the host spelling of name inside host directory dir: an exact match
// first, else the first case-insensitive one. Empty when none.
std::string find_entry(const std::string& dir, const std::string& name) {
  struct stat st;
  std::string exact = dir.back() == '/' ? dir + name : dir + "/" + name;
  if (lstat(exact.c_str(), &st) == 0) return name;
  DIR* d = opendir(dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    if (iequal(n, name)) {
      found = n;
      break;
    }
  }
  closedir(d);
  return found;
}

// Absolute component list (DOS spelling, "." and ".." resolved) of a parsed
// path on its drive; false when ".." climbs above the root.
bool absolute_comps(const Parsed& p, int drive, std::vector<std::string>* out) {
  std::vector<std::string> comps;
  if (!p.absolute) comps = g_drives[drive].cwd;
  for (const auto& c : p.comps) {
    if (c == ".") continue;
    if (c == "..") {
      if (comps.empty()) return false;
      comps.pop_back();
      continue;
    }
    comps.push_back(c);
  }
  *out = std::move(comps);
  return true;
}

}  // namespace

int dos_error_from_errno(int err) {
  switch (err) {
    case 0: return kDosOk;
    case ENOENT: return kDosFileNotFound;
    case ENOTDIR: return kDosPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST: return err == EEXIST ? kDosFileExists : kDosAccessDenied;
    case EMFILE:
    case ENFILE: return kDosTooManyFiles;
    case ENOMEM: return kDosNoMemory;
    case EROFS: return kDosWriteProtect;
    case EXDEV: return kDosNotSameDevice;
    case EIO: return kDosGeneralFailure;
    case ENOSPC: return kDosWriteFault;
    case EBADF: return kDosInvalidHandle;
    case ENXIO:
    case ENODEV: return kDosNotReady;
    default: return kDosGeneralFailure;
  }
}

int dos_map_drive(char letter, const std::string& host_dir) {
  ensure_default();
  int c = std::toupper(static_cast<unsigned char>(letter));
  if (c < 'A' || c > 'Z') return -1;
  Drive& d = g_drives[c - 'A'];
  d.root = host_dir;
  while (d.root.size() > 1 && d.root.back() == '/') d.root.pop_back();
  d.cwd.clear();
  return 0;
}

std::string dos_drive_root(int drive) {
  ensure_default();
  if (drive < 0 || drive >= kDosDrives) return {};
  return g_drives[drive].root;
}

void dos_reset_drives() {
  g_ready = false;
  ensure_default();
}

int dos_get_drive() {
  ensure_default();
  return g_current;
}

int dos_set_drive(int drive) {
  ensure_default();
  if (drive >= 0 && drive < kDosDrives && !g_drives[drive].root.empty()) g_current = drive;
  int last = 2;
  for (int i = 0; i < kDosDrives; ++i)
    if (!g_drives[i].root.empty()) last = i;
  return last + 1;
}

int dos_get_cwd(int drive, std::string* dir) {
  ensure_default();
  if (drive < 0) drive = g_current;
  if (drive >= kDosDrives || g_drives[drive].root.empty()) return kDosInvalidDrive;
  std::string out;
  for (const auto& c : g_drives[drive].cwd) {
    if (!out.empty()) out += '\\';
    out += upper(c);
  }
  *dir = out;
  return kDosOk;
}

int dos_full_path(const std::string& path, std::string* full) {
  ensure_default();
  Parsed p = parse(path);
  int drive = p.drive < 0 ? g_current : p.drive;
  if (drive >= kDosDrives || g_drives[drive].root.empty()) return kDosInvalidDrive;
  std::vector<std::string> comps;
  if (!absolute_comps(p, drive, &comps)) return kDosPathNotFound;
  std::string out(1, static_cast<char>('A' + drive));
  out += ":\\";
  for (size_t i = 0; i < comps.size(); ++i) {
    if (i) out += '\\';
    out += upper(comps[i]);
  }
  *full = out;
  return kDosOk;
}

int dos_to_host(const std::string& path, std::string* host) {
  ensure_default();
  Parsed p = parse(path);
  int drive = p.drive < 0 ? g_current : p.drive;
  if (drive >= kDosDrives || g_drives[drive].root.empty()) return kDosInvalidDrive;
  const std::string& root = g_drives[drive].root;
  struct stat st;
  if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(root.c_str(), R_OK | X_OK) != 0)
    return kDosNotReady;
  std::vector<std::string> comps;
  if (!absolute_comps(p, drive, &comps)) return kDosPathNotFound;
  std::vector<std::string> resolved;
  std::string dir = root;
  for (size_t i = 0; i < comps.size(); ++i) {
    std::string name = find_entry(dir, comps[i]);
    bool last = i + 1 == comps.size();
    if (name.empty()) {
      if (!last) return kDosPathNotFound;
      name = comps[i];
    }
    resolved.push_back(name);
    dir = join_host(root, resolved);
  }
  *host = join_host(root, resolved);
  return kDosOk;
}

int dos_chdir(const std::string& path) {
  ensure_default();
  Parsed p = parse(path);
  int drive = p.drive < 0 ? g_current : p.drive;
  if (drive >= kDosDrives || g_drives[drive].root.empty()) return kDosInvalidDrive;
  std::vector<std::string> comps;
  if (!absolute_comps(p, drive, &comps)) return kDosPathNotFound;
  // Resolve each component to its host spelling and check it is a directory.
  const std::string& root = g_drives[drive].root;
  std::vector<std::string> resolved;
  for (const auto& c : comps) {
    std::string name = find_entry(join_host(root, resolved), c);
    if (name.empty()) return kDosPathNotFound;
    resolved.push_back(name);
    struct stat st;
    if (stat(join_host(root, resolved).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosPathNotFound;
  }
  g_drives[drive].cwd = resolved;
  return kDosOk;
}
