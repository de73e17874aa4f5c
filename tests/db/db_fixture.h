// Shared test fixture: a temporary directory for database files and an
// engine started with the program's pool of 22 buffers of 512 bytes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "db/bt.h"
#include "db/db.h"
#include "platform/dos_path.h"
#include "testsupport/fake_file_ops.h"

class DbFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kXXXXXX";  // an 8.3 name, as DOS paths need
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(db_init(22, 512), 1);
  }
  void TearDown() override {
    // Databases a failed test left open are closed through the file
    // operations they were opened with, and only then is POSIX put back.
    db_shutdown();
    file_ops_set(nullptr);
    db_set_progress(nullptr);
    // Drive letters and current directories a test set (or left behind by
    // failing half-way) do not reach the next test.
    dos_reset_drives();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // A database name inside the temporary directory.
  std::string name(const std::string& base) const { return dir_ + "/" + base; }
  std::string host(const std::string& file) const { return dir_ + "/" + file; }
  std::vector<uint8_t> bytes(const std::string& file) const {
    std::ifstream in(host(file), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void write_bytes(const std::string& file, const std::vector<uint8_t>& b) const {
    std::ofstream out(host(file), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // Creates a database with the given fields.
  DbHandle* create(const std::string& base, std::vector<const char*> fields, int bs = 0) {
    fields.push_back(nullptr);
    return db_create(name(base).c_str(), bs, fields.data());
  }
  std::string dir_;
};

// Reads the current record of idx into strings; on failure one string
// "<no record>", so a test that looks at the first field fails cleanly.
inline std::vector<std::string> read_record(DbHandle* db, IndexHandle* idx) {
  char buf[2048];
  char* f[32] = {};
  if (db_read(db, idx, f, buf, sizeof buf) != 1) return {"<no record>"};
  std::vector<std::string> out;
  for (int i = 0; i < db_field_count(db); ++i) out.push_back(f[i] ? f[i] : "<null>");
  return out;
}
