// Makes a catalogue of N records for the catalogue commands' benchmark:
// diskettes of 20 entries each (one header record and 19 file records, as a
// detail cataloguing stores them), with file names spread over the alphabet.
// usage: cli_catalogue_make DIR N
#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalog/cat_schema.h"
#include "catalog/cat_state.h"
#include "db/db.h"
#include "platform/dos_path.h"

namespace {

// N is deduced from the destination array, so a value that is too long is cut to N - 1 characters
// and still ends in a null.
template <size_t N>
void set(char (&f)[N], const std::string& v) {
  std::snprintf(f, N, "%s", v.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: cli_catalogue_make DIR N\n");
    return 2;
  }
  // Text that is not a number gives 0: the loop below is skipped and the catalogue stays empty.
  const long n = std::atol(argv[2]);
  // The drive has to be mapped before the data path names it.
  dos_map_drive('K', argv[1]);
  cat_set_data_path("K:");
  if (db_init(4096, 512) != 1) return 2;
  DbHandle* db = db_create(db_base_name, 0, cat_field_names);
  if (!db) return 2;
  if (cat_create_indexes(db) != 0) return 2;
  static const char* const kStems[] = {"GAME", "WORD", "CALC", "TOOL", "DATA", "PIC", "MUSIC", "TEXT",
                                       "ZIP",  "BASIC", "ASM", "FONT", "DRAW", "MAIL", "NEWS", "SETUP"};
  static const char* const kExts[] = {"EXE", "COM", "TXT", "DOC", "DAT", "BAT", "BAS", "ZIP"};
  // The fixed seed makes two runs with the same N produce the same records; the unsigned
  // arithmetic wraps by definition.
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  CatalogFields rec;
  for (long r = 0; r < n; ++r) {
    // Diskettes count from 1 and split into number and tray: r = 19980 gives disk 1000, stored as
    // diskno 0 in tray 2.
    const long disk = r / 20 + 1;
    // One record is reused, so without this a header's title and comment would carry over into the
    // file records.
    cat_clear_record(&rec);
    set(rec.diskno, std::to_string(disk % 1000));
    set(rec.disktray, std::to_string(disk / 1000 + 1));
    if (r % 20 == 0) {
      set(rec.disktitle, "Collection " + std::to_string(disk));
      set(rec.disk_cat, kStems[disk % 16]);
      set(rec.disk_sub, kExts[disk % 8]);
      set(rec.volumeid, "VOL" + std::to_string(disk));
      set(rec.no_files, "19");
      set(rec.no_dir, "0");
      set(rec.used, "1234567");
      set(rec.avail, "223456");
      set(rec.labeldate, "12/25/26");
      set(rec.comment1, "Benchmark diskette, \"quoted\", with commas");
      set(rec.header, "H");
      set(rec.rec_type, "D");
    } else {
      // The shift drops the generator's low bits, which repeat in short cycles. Stem and extension
      // then use separate bits: x = 1000 gives ZIP3.BAS.
      const unsigned x = next() >> 8;
      set(rec.filename, std::string(kStems[x % 16]) + std::to_string(x % 997) + "." + kExts[(x >> 4) % 8]);
      set(rec.type, "File");
      set(rec.size, "00012345");
      set(rec.date, "03/04/91");
      set(rec.time, "10:20 am");
      set(rec.archive, "*");
      set(rec.rec_type, "R");
    }
    if (!cat_write_record(db, &rec)) {
      std::fprintf(stderr, "cli_catalogue_make: add %ld failed (%d)\n", r, db_errno);
      return 2;
    }
  }
  // The shutdown runs only when the close has succeeded.
  return db_close(db) == 1 && db_shutdown() == 1 ? 0 : 2;
}
