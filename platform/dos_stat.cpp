// How a host directory entry looks from the DOS side.
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "platform/dos_dir.h"
#include "platform/dos_host.h"

// Decides whether DOS sees a host entry, following links only inside the root and accepting just
// directories and regular files; the other functions derive attributes and size from a filled
// stat.
bool dos_stat_entry(const std::string& root, const std::string& path, struct stat* st) {
  if (lstat(path.c_str(), st) != 0) return false;
  // The second stat replaces the link's own data with its target's; a dangling link fails here.
  if (S_ISLNK(st->st_mode) && (!dos_host_inside(root, path) || stat(path.c_str(), st) != 0)) return false;
  return S_ISDIR(st->st_mode) || S_ISREG(st->st_mode);
}

uint8_t dos_stat_attr(const std::string& name, const struct stat& st) {
  uint8_t attr = 0;
  if (S_ISDIR(st.st_mode)) {
    attr = kDosAttrDirectory;
  } else {
    attr = kDosAttrArchive;
    // Only the owner's write bit counts, so mode 0464 is read-only.
    if (!(st.st_mode & S_IWUSR)) attr |= kDosAttrReadOnly;
  }
  if (!name.empty() && name[0] == '.') attr |= kDosAttrHidden;
  return attr;
}

uint32_t dos_stat_size(const struct stat& st) {
  if (!S_ISREG(st.st_mode) || st.st_size < 0) return 0;
  // A 5 GiB file shows 4294967295 instead of wrapping to 1 GiB.
  return static_cast<uint32_t>(std::min<long long>(st.st_size, 0xFFFFFFFFll));
}
