// What each engine call leaves on disk: the same files whatever the pool's
// size, each changed block written once, sound files when the process is
// killed between two calls, and a sound index file when it is killed while
// the index file is made anew.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/db_check.h"
#include "tests/dbmodel/db_files.h"

namespace {

const char* const kFields[] = {"title", "cat", "note", nullptr};
const char* const kByTitle[] = {"title", nullptr};
const char* const kByCat[] = {"cat", "title", nullptr};
const char* const kByNote[] = {"note", nullptr};
struct Def {
  const char* name;
  const char* const* fields;
} const kIndexes[] = {{"ByTitle", kByTitle}, {"ByCat", kByCat}, {"ByNote", kByNote}};

int define_indexes(DbHandle* db) {
  for (const Def& d : kIndexes)
    if (idx_create(db, d.name, d.fields) != 1) return -1;
  return 1;
}

// Call number k of a fixed workload on an open database: mostly adds, with
// updates that grow or shrink a record and deletes through ByTitle. after
// runs between two calls (with the number of calls made so far).
template <typename After>
int run_workload(DbHandle* db, int calls, After after) {
  IndexHandle* t = idx_lookup(db, "ByTitle");
  if (!t) return -1;
  uint32_t s = 7;
  auto next = [&] { return (s = s * 1103515245u + 12345u) >> 16; };
  for (int k = 0; k < calls; ++k) {
    std::string title = "T" + std::to_string(next() % 5000), cat = "C" + std::to_string(next() % 7),
                note(next() % 60, static_cast<char>('a' + next() % 26));
    const char* v[] = {title.c_str(), cat.c_str(), note.c_str()};
    int r = 1;
    switch (k % 5 == 4 ? next() % 2 : 2) {
      case 0:  // an update of the record nearest to a title
      case 1: {
        const char* key[] = {title.c_str()};
        r = idx_find(db, t, key);
        if (r >= 2 && idx_state(t) == 1) r = next() % 2 ? db_update(db, t, v) : db_delete(db, t);
        break;
      }
      default:
        r = db_add(db, nullptr, v);
    }
    if (r == -1) return -1;
    after(k + 1);
  }
  return 1;
}

// Creates "name" with its indexes, then runs the workload; -1 on failure.
template <typename After>
int make_database(const std::string& name, int calls, After after) {
  DbHandle* db = db_create(name.c_str(), 256, kFields);
  if (!db || define_indexes(db) != 1) return -1;
  if (run_workload(db, calls, after) != 1) return -1;
  return db_close(db);
}

// Opens name, makes its index file anew (block size bs) and defines its
// indexes again, as the "Create New Index file" utility does.
int make_index_file_anew(const std::string& name, int bs) {
  DbHandle* db = db_open(name.c_str());
  if (!db || db_new_index_file(db, bs, 1) != 1 || define_indexes(db) != 1) return -1;
  return db_close(db);
}

std::string check(const std::string& name) {
  DbCheckReport rep;
  return db_check(name.c_str(), &rep) == 0 ? "" : db_check_format(rep);
}

TEST(EngineCalls, PoolSizeLeavesTheSameFiles) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::vector<std::vector<uint8_t>> seen;
  for (int buffers : {kPoolBuffers, kDefaultPoolBuffers}) {
    dos_reset_drives();
    ASSERT_EQ(db_init(buffers, 512), 1);
    const std::string name = dir.db("p" + std::to_string(buffers)), copy = name + "c";
    ASSERT_EQ(make_database(name, 1500, [](int) {}), 1);
    ASSERT_EQ(db_copy(name.c_str(), copy.c_str(), "ByCat", 0), 1);
    ASSERT_EQ(make_index_file_anew(copy, 256), 1);
    ASSERT_EQ(db_shutdown(), 1);
    for (const std::string& n : {name, copy}) {
      DbFileNames f = db_files_of(n);
      seen.push_back(file_bytes(f.data));
      seen.push_back(file_bytes(f.index));
    }
  }
  ASSERT_EQ(seen.size(), 8u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_GT(seen[i].size(), 1000u) << i;
    EXPECT_TRUE(seen[i] == seen[i + 4]) << "file " << i << " differs between the pool sizes";
  }
}

// Records the index file's writes (offset and length) made since the last
// clear.
class IndexWrites : public FileOpsWrapper {
 public:
  IndexWrites() : FileOpsWrapper(file_ops_posix()) {}
  int open(const std::string& name, int mode, int* fd) override {
    int rc = target_->open(name, mode, fd);
    if (rc == kDosOk && name.size() > 4 && name.compare(name.size() - 4, 4, ".IDX") == 0) idx_fd_ = *fd;
    return rc;
  }
  int write_at(int fd, int64_t offset, const void* buf, size_t n) override {
    if (fd == idx_fd_) writes.push_back({offset, static_cast<int64_t>(n)});
    return target_->write_at(fd, offset, buf, n);
  }
  std::vector<std::pair<int64_t, int64_t>> writes;

 private:
  int idx_fd_ = -1;
};

TEST(EngineCalls, EachChangedBlockIsWrittenOncePerCall) {
  TempDir dir;
  IndexWrites w;
  file_ops_set(&w);
  dos_reset_drives();
  ASSERT_EQ(db_init(kPoolBuffers, 512), 1);
  int calls = 0, busiest = 0;
  DbHandle* db = db_create(dir.db("once").c_str(), 256, kFields);
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(define_indexes(db), 1);
  w.writes.clear();
  ASSERT_EQ(run_workload(db, 1200,
                          [&](int) {
                            // Bytes of the file covered more than once by this call's writes.
                            std::vector<std::pair<int64_t, int64_t>> v = w.writes;
                            std::sort(v.begin(), v.end());
                            for (size_t i = 1; i < v.size(); ++i)
                              EXPECT_GE(v[i].first, v[i - 1].first + v[i - 1].second)
                                  << "call " << calls << " wrote offset " << v[i].first << " twice";
                            busiest = std::max(busiest, static_cast<int>(v.size()));
                            w.writes.clear();
                            ++calls;
                          }),
            1);
  ASSERT_EQ(db_close(db), 1);
  EXPECT_EQ(calls, 1200);
  EXPECT_GT(busiest, 3);  // some calls changed several blocks
  ASSERT_EQ(db_shutdown(), 1);
  file_ops_set(nullptr);
}

// Runs body in a child process that stops itself where stop_at says; the
// parent kills it there with SIGKILL. Answers true when the child stopped
// and was killed (false when it ended first).
template <typename Body>
bool kill_child_at(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  if (waitpid(pid, &status, WUNTRACED) != pid) return false;
  const bool stopped = WIFSTOPPED(status);
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return stopped;
}

TEST(EngineCalls, KilledBetweenCallsLeavesSoundFiles) {
  const struct {
    int buffers, stop_after;
  } rows[] = {{kPoolBuffers, 1}, {kPoolBuffers, 250}, {kPoolBuffers, 777}, {kDefaultPoolBuffers, 3},
              {kDefaultPoolBuffers, 640}, {kDefaultPoolBuffers, 999}};
  for (const auto& row : rows) {
    TempDir dir;
    const std::string name = dir.db("kill");
    ASSERT_TRUE(kill_child_at([&] {
      dos_reset_drives();
      if (db_init(row.buffers, 512) != 1) _exit(3);
      make_database(name, 1000, [&](int calls) {
        if (calls == row.stop_after) raise(SIGSTOP);
      });
      _exit(4);  // never reached: the parent kills the child first
    })) << row.buffers << " buffers, after call " << row.stop_after;
    EXPECT_EQ(check(name), "") << row.buffers << " buffers, after call " << row.stop_after;
  }
}

// The progress callback of the child: stops it at the g_stop_at-th record.
int32_t g_stop_at = -1;
int32_t g_count = 0;
void count_and_stop(int32_t) {
  if (++g_count == g_stop_at) raise(SIGSTOP);
}

TEST(EngineCalls, KilledWhileMakingTheIndexFileAnewLeavesOldOrNew) {
  TempDir dir;
  const std::string name = dir.db("anew");
  dos_reset_drives();
  ASSERT_EQ(db_init(kPoolBuffers, 512), 1);
  ASSERT_EQ(make_database(name, 400, [](int) {}), 1);
  ASSERT_EQ(db_shutdown(), 1);
  const DbFileNames f = db_files_of(name);
  const std::vector<uint8_t> old_idx = file_bytes(f.index);
  ASSERT_EQ(idx_block_size(old_idx), 256);
  // Records are counted over the three index builds (about 340 records
  // each); the last stop comes after the builds, before the close.
  for (int32_t stop_at : {1, 200, 500, 1019, -2}) {
    ASSERT_TRUE(kill_child_at([&] {
      dos_reset_drives();
      if (db_init(kPoolBuffers, 512) != 1) _exit(3);
      DbHandle* db = db_open(name.c_str());
      if (!db) _exit(3);
      g_stop_at = stop_at;
      db_set_progress(count_and_stop);
      if (db_new_index_file(db, 512, 1) != 1 || define_indexes(db) != 1) _exit(3);
      raise(SIGSTOP);
    })) << stop_at;
    EXPECT_EQ(file_bytes(f.index), old_idx) << "killed at record " << stop_at;
    EXPECT_EQ(check(name), "") << "killed at record " << stop_at;
  }
  // Run to the end, the new index file is in place.
  dos_reset_drives();
  ASSERT_EQ(db_init(kPoolBuffers, 512), 1);
  ASSERT_EQ(make_index_file_anew(name, 512), 1);
  ASSERT_EQ(db_shutdown(), 1);
  EXPECT_EQ(idx_block_size(file_bytes(f.index)), 512);
  EXPECT_EQ(check(name), "");
}

}  // namespace
