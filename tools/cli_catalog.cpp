// The catalogue commands' shared set-up: options, finding and opening the
// catalogue, records and text.
#include "tools/cli_catalog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalog/cat_state.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/file_lock.h"
#include "platform/file_ops.h"

namespace fs = std::filesystem;

namespace {

// The drive letter under which a catalogue given by Linux path is opened.
constexpr char kDataDrive = 'K';
// Buffers of the engine's pool for the commands: a walk of a large
// catalogue keeps its upper tree levels in memory (2 MB).
constexpr int kCliBuffers = 4096;

int fail(const CliCatalog& c, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", c.prog.c_str(), text.c_str());
  return kCliExitError;
}

// The data path korvil.ini names: its first line without the printer and
// label numbers at its end.
bool ini_data_path(std::string* path) {
  std::ifstream in("korvil.ini");
  std::string line;
  if (!in || !std::getline(in, line)) return false;
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) line.pop_back();
  for (int n = 0; n < 2; ++n) {
    const size_t blank = line.find_last_of(' ');
    if (blank == std::string::npos) return false;
    line.resize(blank);
    while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  *path = line;
  return !line.empty();
}

bool make_catalogue(const char* base) { return cat_make_whole(base) == 0; }

}  // namespace

int cli_open(CliCatalog* c, const std::string& data_dir, bool write, bool create) {
  if (!data_dir.empty()) {
    std::error_code ec;
    const fs::path dir = fs::absolute(data_dir, ec);
    if (ec || !fs::is_directory(dir, ec)) {
      const char* why = fs::exists(dir, ec) ? std::strerror(ENOTDIR) : std::strerror(ENOENT);
      return fail(*c, "cannot open '" + data_dir + "': " + why);
    }
    c->where = data_dir;
    dos_map_drive(kDataDrive, dir.string());
    cat_set_data_path(std::string(1, kDataDrive).append(":").c_str());
  } else {
    std::string path;
    if (!ini_data_path(&path))
      return fail(*c, "no catalogue given: use --data DIR, or run in the directory that holds korvil.ini");
    std::string host;
    const int rc = dos_to_host(path, &host);
    if (rc == kDosInvalidDrive)
      return fail(*c, "korvil.ini names " + path +
                          ", on a drive only Korvil's --drive option shows; give the catalogue's directory with --data DIR");
    if (rc == kDosPathNotFound || rc == kDosFileNotFound)
      return fail(*c, "korvil.ini names " + path + ", a directory that does not exist");
    c->where = rc == kDosOk ? host : path;
    cat_set_data_path(path.c_str());
  }
  if (db_init(kCliBuffers, 512) != kDbOk) return fail(*c, "cannot start the database engine: " + cli_db_error());

  char dat[kDbMaxFileName + 1], idx[kDbMaxFileName + 1];
  if (db_make_file_names(db_base_name, dat, idx) != 1) return fail(*c, "the path '" + c->where + "' is too long");
  if (!file_ops()->exists(dat)) {
    if (!create) return fail(*c, "no catalogue in '" + c->where + "' (KORVIL.DB not found)");
    if (!make_catalogue(db_base_name)) {
      if (file_lock_in_use(dat)) return fail(*c, "catalogue in use by another program");
      return fail(*c, "cannot create a catalogue in '" + c->where + "': " + cli_db_error());
    }
  }
  // A command that only reads works beside a program writing the catalogue
  // and sees it as of that program's last commit.
  c->db = write ? db_open(db_base_name) : db_open_read(db_base_name);
  if (!c->db) {
    if (db_errno == kDbErrLocked || file_lock_in_use(dat)) return fail(*c, "catalogue in use by another program");
    return fail(*c, "cannot open the catalogue in '" + c->where + "': " + cli_db_error());
  }
  CatalogHandles h{};
  if (const char* missing = cat_lookup_indexes(c->db, &h)) {
    db_close(c->db);
    c->db = nullptr;
    return fail(*c, std::string("the catalogue in '") + c->where + "' has no index " + missing +
                        " (make a new index file with Korvil's Database Utilities)");
  }
  cat_handles = h;
  return kCliExitOk;
}

int cli_close(CliCatalog* c) {
  int rc = kCliExitOk;
  if (c->db && db_close(c->db) != kDbOk) rc = fail(*c, "writing the catalogue failed: " + cli_db_error());
  c->db = nullptr;
  cat_handles = CatalogHandles{};
  if (db_shutdown() != kDbOk && rc == kCliExitOk) rc = fail(*c, "writing the catalogue failed: " + cli_db_error());
  return rc;
}

bool cli_load(CliCatalog* c, IndexHandle* idx) { return cat_read_record(c->db, idx, nullptr) == kDbOk; }

std::string cli_utf8(const char* cp437) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(cp437); *p; ++p) {
    if (*p < 0x80) out += static_cast<char>(*p);
    else cp437_append_utf8(&out, *p);
  }
  return out;
}

std::string cli_db_error() { return db_error_words(db_errno); }

namespace {
int fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
}  // namespace

bool cli_equal_ci(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (fold(static_cast<unsigned char>(*a)) != fold(static_cast<unsigned char>(*b))) return false;
    if (!*a) return true;
  }
}

bool cli_starts_ci(const char* text, const std::string& prefix) {
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (!text[i] || fold(static_cast<unsigned char>(text[i])) != fold(static_cast<unsigned char>(prefix[i]))) return false;
  }
  return true;
}

bool cli_contains_ci(const std::string& haystack, const std::string& needle) {
  if (needle.empty()) return true;
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i)
    if (cli_starts_ci(haystack.c_str() + i, needle)) return true;
  return false;
}

bool cli_option(int argc, char** argv, int* i, const char* name, std::string* value, bool* bad) {
  const std::string arg = argv[*i];
  const std::string flag = std::string("--") + name;
  if (arg == flag) {
    if (*i + 1 >= argc) {
      // Named as the other messages name the command: without its directory.
      const char* slash = std::strrchr(argv[0], '/');
      std::fprintf(stderr, "%s: option %s needs a value\n", slash ? slash + 1 : argv[0], flag.c_str());
      *bad = true;
      return true;
    }
    *value = argv[++*i];
    return true;
  }
  if (arg.rfind(flag + "=", 0) == 0) {
    *value = arg.substr(flag.size() + 1);
    return true;
  }
  return false;
}
