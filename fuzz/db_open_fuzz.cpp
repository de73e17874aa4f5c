// libFuzzer target: a damaged database (data file and index file, held in
// memory behind the file seam) is checked, opened, and every index walked
// forwards, backwards, by search and by mark; with the mutate flag a few
// records are also added, updated and deleted, and the result checked
// again; with the maintain flag it is copied and given a new index file.
// Every walk is bounded, so a hang is the engine's own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/db_check.h"
#include "db/le_bytes.h"
#include "fuzz/fuzz_input.h"
#include "platform/dos_path.h"
#include "testsupport/fake_file_ops.h"

namespace {

constexpr int kMaxSteps = 3000;

void walk(DbHandle* db, IndexHandle* ix, const std::vector<const char*>& search, bool mutate) {
  int fields = db_field_count(db);
  if (fields < 0) return;
  std::vector<char*> table(static_cast<size_t>(fields) + 1);
  std::vector<char> buf(1024);
  int16_t len = 0;
  int steps = 0;
  for (int rc = idx_first(db, ix); rc == 1 && steps < kMaxSteps; rc = idx_next(db, ix), ++steps) {
    db_read(db, ix, table.data(), buf.data(), static_cast<int>(buf.size()));
    db_record_length(db, ix, &len);
    if (steps == 3) idx_mark(db, ix);
  }
  idx_goto_mark(db, ix);
  steps = 0;
  for (int rc = idx_last(db, ix); rc == 1 && steps < kMaxSteps; rc = idx_prev(db, ix), ++steps)
    db_read(db, ix, table.data(), buf.data(), static_cast<int>(buf.size()));
  idx_find(db, ix, search.data());
  idx_match(db, ix, search.data());
  db_read(db, ix, table.data(), buf.data(), static_cast<int>(buf.size()));
  idx_prev(db, ix);
  idx_next(db, ix);
  if (mutate) {
    db_update(db, ix, search.data());
    idx_find(db, ix, search.data());
    db_delete(db, ix);
    idx_next(db, ix);
    db_delete(db, ix);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  uint8_t flags = data[0];
  size_t dat_len = get_le16(data + 1);
  if (dat_len > size - 3) dat_len = size - 3;
  MemFileOps mem;
  mem.bytes(kFuzzDataFile).assign(data + 3, data + 3 + dat_len);
  mem.bytes(kFuzzIndexFile).assign(data + 3 + dat_len, data + size);
  file_ops_set(&mem);

  DbCheckReport report;
  db_check(kFuzzDbName, &report);

  bool mutate = (flags & kFuzzMutate) != 0;
  // Search and record values: the flag byte picks a short string. Callers
  // pass one value per field (or key field); a damaged file may name up to
  // 65535 fields, and a catalogue entry can name a field many times.
  static const char* words[] = {"", "a", "Games", "zz", "0", "Title 1", "\xff"};
  static std::vector<const char*> values;
  const char* word = words[(flags >> 1) % 7];
  if (values.empty() || values[0] != word) values.assign(70000, word);

  if (db_init(4 + (flags >> 5), 512) == 1) {
    DbHandle* db = db_open(kFuzzDbName);
    if (db) {
      std::vector<std::string> names;
      if (const char* const* t = db_index_names(db))
        for (int i = 0; t[i] && i < 100; ++i) names.emplace_back(t[i]);
      if (mutate) db_add(db, nullptr, values.data());
      for (const std::string& n : names)
        if (IndexHandle* ix = idx_lookup(db, n.c_str())) walk(db, ix, values, mutate);
      if (mutate) db_add(db, nullptr, values.data());
      db_close(db);
      if (mutate) db_check(kFuzzDbName, &report);
    }
    if (flags & kFuzzMaintain) {
      // The copy is written back to back and indexed afresh; it must be sound
      // whatever the source held (records the source could not read are
      // simply not copied).
      if (db_copy(kFuzzDbName, kFuzzCopyName, nullptr, 0) == 1) db_check(kFuzzCopyName, &report);
      if (DbHandle* again = db_open(kFuzzDbName)) {
        static const char* first_field[] = {"title", nullptr};
        if (db_new_index_file(again, 0, 1) == 1) idx_create(again, "ByTitle", first_field);
        db_close(again);
      }
    }
    db_shutdown();
  }
  file_ops_set(nullptr);
  return 0;
}
