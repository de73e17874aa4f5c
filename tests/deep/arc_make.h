// Archives for the deep cataloguing tests, written in the test run with
// libarchive's writer (zip, 7z, tar and its compressed forms, a single
// gzip-compressed file) and, for lha, built byte by byte as a level-0
// archive of stored members. Every member is stamped 3 January 1991, 12:30 UTC.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace arc_test {

constexpr int64_t kStamp = 662905800;  // 1991-01-03 12:30:00 UTC

struct Member {
  std::string name;
  std::string data;
  bool dir = false;
};

// Writes members to path in format ("zip", "7zip", "ustar", "raw") with an
// optional compression filter ("gzip", "bzip2", "xz").
inline void write_archive(const std::string& path, const char* format, const char* filter,
                          const std::vector<Member>& members) {
  archive* a = archive_write_new();
  ASSERT_EQ(archive_write_set_format_by_name(a, format), ARCHIVE_OK) << archive_error_string(a);
  if (filter) {
    ASSERT_EQ(archive_write_add_filter_by_name(a, filter), ARCHIVE_OK) << archive_error_string(a);
  }
  ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK) << archive_error_string(a);
  for (const Member& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    archive_entry_set_filetype(e, m.dir ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e, m.dir ? 0755 : 0644);
    archive_entry_set_size(e, m.dir ? 0 : static_cast<la_int64_t>(m.data.size()));
    archive_entry_set_mtime(e, kStamp, 0);
    ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
    if (!m.dir) archive_write_data(a, m.data.data(), m.data.size());
    archive_entry_free(e);
  }
  ASSERT_EQ(archive_write_close(a), ARCHIVE_OK);
  archive_write_free(a);
}

inline std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void write_all(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A level-0 lha archive of stored (-lh0-) members.
inline std::string lha_stored(const std::vector<Member>& members) {
  auto crc16 = [](const std::string& s) {
    uint16_t crc = 0;
    for (char ch : s) {
      crc ^= static_cast<uint8_t>(ch);
      for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
  };
  auto le = [](std::string* out, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::string out;
  for (const Member& m : members) {
    std::string h = "-lh0-";
    le(&h, static_cast<uint32_t>(m.data.size()), 4);  // packed
    le(&h, static_cast<uint32_t>(m.data.size()), 4);  // original
    le(&h, (12u << 11) | (30u << 5), 2);               // time 12:30
    le(&h, (11u << 9) | (1u << 5) | 3u, 2);            // date 1991-01-03
    h.push_back(0x20);                                  // attribute
    h.push_back(0);                                     // level 0
    h.push_back(static_cast<char>(m.name.size()));
    h += m.name;
    le(&h, crc16(m.data), 2);
    uint8_t sum = 0;
    for (char c : h) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    out.push_back(static_cast<char>(h.size()));
    out.push_back(static_cast<char>(sum));
    out += h + m.data;
  }
  out.push_back('\0');
  return out;
}

}  // namespace arc_test
