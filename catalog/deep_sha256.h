// SHA-256 of a byte stream, for the image entries of the deep catalogue: the
// digest that tells whether a diskette's image is still the one catalogued.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
 public:
  Sha256();
  void update(const void* data, size_t n);
  // The digest as 64 lower-case hex digits; the object is spent afterwards.
  std::string hex();

 private:
  void block(const uint8_t* p);
  uint32_t h_[8];
  uint8_t buf_[64];
  size_t used_ = 0;
  uint64_t bytes_ = 0;
};

// The digest of a host file and its size: true, or false when it cannot be
// read (*why says why, in the system's words).
bool sha256_host_file(const std::string& path, std::string* hex, uint64_t* size, std::string* why);
