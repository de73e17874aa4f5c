// The catalogue commands' shared set-up: options, finding and opening the
// catalogue, records and text.
#include "tools/cli_catalog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "catalog/cat_ini.h"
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

// Answers the error status itself, so a caller can print its message and leave in one return
// statement.
int fail(const CliCatalog& c, const std::string& text) {
  std::fprintf(stderr, "%s: %s\n", c.prog.c_str(), text.c_str());
  return kCliExitError;
}

// The data path korvil.ini names, read as the program reads it.
bool ini_data_path(std::string* path) {
  std::ifstream in("korvil.ini");
  if (!in) return false;
  // korvil.ini is one short line; anything past this is not read.
  std::string text(4096, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A file shorter than the buffer ends the read early, and gcount tells how much arrived. Without
  // this cut the zero bytes of the padding would go to the parser as text.
  text.resize(static_cast<size_t>(in.gcount()));
  const CfgIniLine line = cfg_parse_ini(text);
  *path = line.path;
  return line.have_path;
}

bool make_catalogue(const char* base) { return cat_make_whole(base) == 0; }

}  // namespace

// The order matters: the data path is set, the engine started, the file names built and the
// database opened, and cat_handles is filled last, only when every index was found.
int cli_open(CliCatalog* c, const std::string& data_dir, bool write, bool create) {
  if (!data_dir.empty()) {
    std::error_code ec;
    const fs::path dir = fs::absolute(data_dir, ec);
    // The error_code forms answer false instead of throwing. A path that exists but is no
    // directory gets the text of ENOTDIR, a missing one that of ENOENT.
    if (ec || !fs::is_directory(dir, ec)) {
      const char* why = fs::exists(dir, ec) ? std::strerror(ENOTDIR) : std::strerror(ENOENT);
      return fail(*c, "cannot open '" + data_dir + "': " + why);
    }
    c->where = data_dir;
    // The engine is given DOS paths, so the Linux directory is mapped to a drive letter and the
    // data path becomes "K:"; messages keep the user's own spelling in where.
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
    // Other failures do not stop here: the DOS path then stands in for the Linux one in messages,
    // and the steps below report what goes wrong.
    c->where = rc == kDosOk ? host : path;
    cat_set_data_path(path.c_str());
  }
  if (db_init(kCliBuffers, 512) != kDbOk) return fail(*c, "cannot start the database engine: " + cli_db_error());
  db_set_lock_linger(1);

  char dat[kDbMaxFileName + 1], idx[kDbMaxFileName + 1];
  if (db_make_file_names(db_base_name, dat, idx) != 1) return fail(*c, "the path '" + c->where + "' is too long");
  if (!file_ops()->exists(dat)) {
    if (!create) return fail(*c, "no catalogue in '" + c->where + "' (KORVIL.DB not found)");
    if (!make_catalogue(db_base_name)) {
      // A lock held by another program is asked about first, so that the user reads of that rather
      // than of a failed creation.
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
  // The answer is the missing index's name, or null when all were found. The handles gather in a
  // local copy, so a failure leaves the global cat_handles as it was.
  if (const char* missing = cat_lookup_indexes(c->db, &h)) {
    db_close(c->db);
    // Cleared so that a later cli_close does not close the same handle twice.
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
  // The engine is stopped even when closing failed, but its own failure is reported only if none
  // was before, so the user gets one message.
  if (db_shutdown() != kDbOk && rc == kCliExitOk) rc = fail(*c, "writing the catalogue failed: " + cli_db_error());
  return rc;
}

bool cli_load(CliCatalog* c, IndexHandle* idx, CatalogFields* rec) {
  return cat_read_record(c->db, idx, rec, nullptr) == kDbOk;
}

std::string cli_record_words(const CatalogFields& rec) {
  std::string disk = std::string("disk ") + rec.diskno + " tray " + rec.disktray;
  // Header records, and records without a file name, are described by their disk and tray alone.
  if (rec.header[0] || !rec.filename[0]) return disk;
  return cli_utf8(rec.filename) + " on " + disk;
}

bool cli_load_at(CliCatalog* c, IndexHandle* idx, CatalogFields* rec, CliWalk* w) {
  // Counted before the read, so unreadable entries count too: if entry 1 loads and entry 2 fails,
  // the message names entry 2 and the record read at entry 1.
  ++w->entry;
  const int r = cat_read_record(c->db, idx, rec, nullptr);
  if (r == kDbOk) {
    w->last = cli_record_words(*rec);
    return true;
  }
  ++w->unreadable;
  // Taken before the length is asked for, as that is another engine call. This text stands unless
  // the read answered 0 and the length could be had.
  std::string why = cli_db_error();
  int16_t length = 0;
  if (r == 0 && db_record_length(c->db, idx, &length) == kDbOk)
    why = length > 0 ? "it is longer than a catalogue record can be" : "the index leads to a free block there";
  std::string where = idx_id(idx) == 0 ? "record " + std::to_string(w->entry) + " in file order"
                                        : "the record at entry " + std::to_string(w->entry) + " of " + idx_name(idx);
  if (!w->last.empty()) where += " (after " + w->last + ")";
  std::fprintf(stderr, "%s: %s cannot be read: %s\n", c->prog.c_str(), where.c_str(), why.c_str());
  return false;
}

bool cli_report_unreadable(const CliCatalog& c, const CliWalk& w) {
  if (!w.unreadable) return false;
  std::fprintf(stderr, "%s: %ld record(s) of the catalogue could not be read and are missing from the output\n",
               c.prog.c_str(), w.unreadable);
  return true;
}

namespace {
int g_output_errno = 0;  // the first failed write of standard output
}  // namespace

bool cli_print(const std::string& text, bool flush) {
  if (g_output_errno) return false;
  // A short write counts as a failure. EIO stands in when errno is 0, because a zero in
  // g_output_errno would mean that nothing had failed.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || (flush && std::fflush(stdout) != 0))
    g_output_errno = errno ? errno : EIO;
  return !g_output_errno;
}

bool cli_output_ok() { return !g_output_errno; }

int cli_end_output(const CliCatalog& c, bool reader_may_leave, const std::string& note) {
  // Buffered text may fail to go out only now, so success cannot be told before this flush. An
  // earlier error is kept, as it is the first cause.
  if (!g_output_errno && std::fflush(stdout) != 0) g_output_errno = errno ? errno : EIO;
  if (!g_output_errno || (reader_may_leave && g_output_errno == EPIPE)) return kCliExitOk;
  return fail(c, std::string("cannot write the output: ") + std::strerror(g_output_errno) +
                     (note.empty() ? "" : "; " + note));
}

std::string cli_utf8(const char* cp437) {
  std::string out;
  // Read as unsigned bytes: where char is signed, codes from 0x80 up would be negative, pass the
  // test below and be copied raw instead of converted.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(cp437); *p; ++p) {
    if (*p < 0x80) out += static_cast<char>(*p);
    else cp437_append_utf8(&out, *p);
  }
  return out;
}

std::string cli_db_error() { return db_error_words(db_errno); }
