// Writes a small corpus of sound databases for the fuzz target: a few
// records under several indexes, with free blocks and freed nodes, in
// index files of small blocks so that the trees have several levels.
// Usage: db_fuzz_seeds DIR
#include <cstdio>
#include <string>
#include <vector>

#include "db/db.h"
#include "fuzz/fuzz_input.h"
#include "testsupport/fake_file_ops.h"

namespace {

// Needs mem installed as the file seam and db_init done beforehand. False means that the database
// was not created or the seed file was not fully written.
bool make(MemFileOps& mem, int block_size, int records, int deletes, uint8_t flags, const std::string& out) {
  const char* fields[] = {"title", "cat", "size", nullptr};
  DbHandle* db = db_create(kFuzzDbName, block_size, fields);
  if (!db) return false;
  const char* by_title[] = {"title", nullptr};
  const char* by_cat[] = {"cat", "size", nullptr};
  idx_create(db, "ByTitle", by_title);
  idx_create(db, "ByCat", by_cat);
  for (int i = 0; i < records; ++i) {
    // 37 shares no factor with 100, so titles stay distinct below 100 records yet arrive out of
    // order: 0, 37, 74, 11.
    std::string t = "Title " + std::to_string(i * 37 % 100);
    std::string c = i % 2 ? "Games" : "work";
    std::string s = std::to_string(i);
    const char* v[] = {t.c_str(), c.c_str(), s.c_str()};
    db_add(db, nullptr, v);
  }
  IndexHandle* ix = idx_lookup(db, "ByTitle");
  for (int i = 0; i < deletes && ix; ++i) {
    if (idx_first(db, ix) != 1) break;
    // Steps 0, 1 or 2 entries past the first in turn, so the deletions do not all hit the front of
    // the index.
    for (int k = 0; k < i % 3; ++k) idx_next(db, ix);
    db_delete(db, ix);
  }
  // The files are packed only after the close, so anything it writes is included.
  db_close(db);
  std::vector<uint8_t> blob = fuzz_pack(flags, mem.bytes(kFuzzDataFile), mem.bytes(kFuzzIndexFile));
  FILE* f = std::fopen(out.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(blob.data(), 1, blob.size(), f) == blob.size();
  // fclose comes first so that the file is closed even after a short write, and a failure while
  // flushing counts too.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: db_fuzz_seeds DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  struct Seed {
    int block_size, records, deletes;
    uint8_t flags;
  };
  // The flags also choose the target's word and its first db_init argument: 0x05 mutates with word
  // 2, "Games", while 0x81 mutates and maintains with word 64 % 7 = 1, "a", and passes 4 + 4 = 8.
  const Seed seeds[] = {{64, 12, 4, 0x00}, {64, 30, 10, 0x01}, {128, 40, 15, 0x03},
                        {48, 8, 3, 0x05},  {512, 20, 5, 0x00}, {64, 0, 0, 0x01},
                        {64, 25, 8, 0x81}, {128, 10, 2, 0x80}};
  int n = 0;
  for (const Seed& s : seeds) {
    MemFileOps mem;
    file_ops_set(&mem);
    db_init(22, 512);
    bool ok = make(mem, s.block_size, s.records, s.deletes, s.flags, dir + "/seed" + std::to_string(n++));
    db_shutdown();
    // The seam must let go of mem before it goes out of scope, on the failure path as well.
    file_ops_set(nullptr);
    if (!ok) {
      std::fprintf(stderr, "db_fuzz_seeds: seed %d failed\n", n - 1);
      return 1;
    }
  }
  return 0;
}
