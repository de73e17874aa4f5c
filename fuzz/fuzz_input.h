// The fuzz input that stands for a database: one flag byte, the data
// file's length (16-bit little-endian), the data file, then the index file.
// Shared by the fuzz target and the seed maker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr const char* kFuzzDbName = "C:\\FUZZ\\F";
inline constexpr const char* kFuzzDataFile = "C:\\FUZZ\\F.DB";
inline constexpr const char* kFuzzIndexFile = "C:\\FUZZ\\F.IDX";
inline constexpr const char* kFuzzCopyName = "C:\\FUZZ\\G";
inline constexpr uint8_t kFuzzMutate = 0x01;  // also add, update and delete records
inline constexpr uint8_t kFuzzMaintain = 0x80;  // also copy it and make a new index file

inline std::vector<uint8_t> fuzz_pack(uint8_t flags, const std::vector<uint8_t>& dat,
                                      const std::vector<uint8_t>& idx) {
  std::vector<uint8_t> out;
  out.push_back(flags);
  size_t n = dat.size() > 0xFFFF ? 0xFFFF : dat.size();
  out.push_back(static_cast<uint8_t>(n));
  out.push_back(static_cast<uint8_t>(n >> 8));
  out.insert(out.end(), dat.begin(), dat.begin() + static_cast<std::ptrdiff_t>(n));
  out.insert(out.end(), idx.begin(), idx.end());
  return out;
}
