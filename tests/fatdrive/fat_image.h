// Diskette images for the FAT drive tests, made in the test run by the
// system's own FAT tools (mkfs.fat, mcopy, mmd, mattrib, mlabel, mdir), with
// every time stamp fixed through SOURCE_DATE_EPOCH and TZ=UTC; and a few
// byte-level patches for damaged images. Tests skip when the tools are
// missing.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fat_test {

inline bool tool_present(const std::string& name) {
  for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/", "/usr/local/bin/"})
    if (access((std::string(dir) + name).c_str(), X_OK) == 0) return true;
  return false;
}

inline bool tools_present() {
  for (const char* t : {"mkfs.fat", "mcopy", "mmd", "mattrib", "mlabel", "mdir", "mdel"})
    if (!tool_present(t)) return false;
  return true;
}

#define SKIP_WITHOUT_FAT_TOOLS() \
  if (!fat_test::tools_present()) GTEST_SKIP() << "dosfstools and mtools are not installed (scripts/deps.sh)"

inline std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a tool with arguments (quoted here); its output, or a test failure.
inline std::string run(const std::vector<std::string>& args) {
  std::string cmd = "PATH=/usr/sbin:/sbin:/usr/bin:/bin MTOOLS_SKIP_CHECK=1 TZ=UTC SOURCE_DATE_EPOCH=662860800";
  for (const auto& a : args) cmd += " " + quote(a);
  cmd += " 2>&1";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    ADD_FAILURE() << "cannot run " << cmd;
    return out;
  }
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int status = pclose(p);
  EXPECT_EQ(status, 0) << cmd << "\n" << out;
  return out;
}

// A fresh image at path: mkfs.fat with the size in KB and extra options.
inline void make_image(const std::string& path, int kb, std::vector<std::string> options = {}) {
  std::filesystem::remove(path);
  std::vector<std::string> args = {"mkfs.fat", "-C", "--invariant"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(path);
  args.push_back(std::to_string(kb));
  run(args);
}

// A host file of bytes 'x' stamped with a UTC time, copied to the image
// as dos_path ("::/DIR/NAME.EXT") with its time kept.
inline void put_file(const std::string& img, const std::string& scratch_dir, const std::string& dos_path, size_t bytes,
                     const char* stamp = "1991-01-03 12:30:00") {
  const std::string host = scratch_dir + "/put.tmp";
  std::ofstream(host, std::ios::binary | std::ios::trunc) << std::string(bytes, 'x');
  struct tm tm {};
  strptime(stamp, "%Y-%m-%d %H:%M:%S", &tm);
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = timegm(&tm);
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  utimensat(AT_FDCWD, host.c_str(), ts, 0);
  run({"mcopy", "-m", "-i", img, host, dos_path});
  std::filesystem::remove(host);
}

// "bytes free" as mdir reports it for a directory of the image.
inline uint64_t mdir_free_bytes(const std::string& img) {
  const std::string out = run({"mdir", "-i", img, "::/"});
  const size_t at = out.rfind("bytes free");
  uint64_t v = 0;
  if (at == std::string::npos) return 0;
  size_t start = out.rfind('\n', at);
  for (size_t i = start == std::string::npos ? 0 : start; i < at; ++i)
    if (out[i] >= '0' && out[i] <= '9') v = v * 10 + static_cast<uint64_t>(out[i] - '0');
  return v;
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
inline void write_bytes(const std::string& path, const std::vector<uint8_t>& b) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(b.data()),
                                                                static_cast<std::streamsize>(b.size()));
}

inline uint32_t le16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint32_t>(b[at] | (b[at + 1] << 8));
}

// Layout of a FAT12 image as its boot sector gives it.
struct Layout {
  uint32_t bps, spc, fat_offset, fat_bytes, fats, root_offset, root_entries, data_offset;
};
inline Layout layout_of(const std::vector<uint8_t>& b) {
  Layout l{};
  l.bps = le16(b, 11);
  l.spc = b[13];
  l.fat_offset = le16(b, 14) * l.bps;
  l.fats = b[16];
  l.root_entries = le16(b, 17);
  l.fat_bytes = le16(b, 22) * l.bps;
  l.root_offset = l.fat_offset + l.fats * l.fat_bytes;
  l.data_offset = l.root_offset + (l.root_entries * 32 + l.bps - 1) / l.bps * l.bps;
  return l;
}

// Sets FAT12 entry cluster to value in every FAT copy.
inline void set_fat12(std::vector<uint8_t>& b, uint32_t cluster, uint32_t value) {
  const Layout l = layout_of(b);
  for (uint32_t f = 0; f < l.fats; ++f) {
    const size_t at = l.fat_offset + f * l.fat_bytes + cluster + cluster / 2;
    uint32_t pair = static_cast<uint32_t>(b[at] | (b[at + 1] << 8));
    pair = cluster & 1 ? (pair & 0x000F) | (value << 4) : (pair & 0xF000) | (value & 0xFFF);
    b[at] = static_cast<uint8_t>(pair);
    b[at + 1] = static_cast<uint8_t>(pair >> 8);
  }
}

// Byte offset of the root directory entry whose 11-byte name field is fcb.
inline size_t root_entry(const std::vector<uint8_t>& b, const std::string& fcb) {
  const Layout l = layout_of(b);
  for (uint32_t i = 0; i < l.root_entries; ++i) {
    const size_t at = l.root_offset + i * 32;
    if (std::string(reinterpret_cast<const char*>(&b[at]), 11) == fcb) return at;
  }
  ADD_FAILURE() << "no root entry " << fcb;
  return 0;
}

}  // namespace fat_test
