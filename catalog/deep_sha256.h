// SHA-256 of a byte stream, for the image entries of the deep catalogue: the
// digest that tells whether a diskette's image is still the one catalogued.
// On x86-64 processors with the SHA extensions the blocks go through those
// instructions (a diskette image is hashed at several hundred MB/s more),
// elsewhere through portable code; both give the same digests.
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
  void blocks(const uint8_t* p, size_t count);
  uint32_t h_[8];
  uint8_t buf_[64];
  size_t used_ = 0;
  uint64_t bytes_ = 0;
};

// Whether the SHA instructions are used; sha256_force_portable(true) makes
// every later digest use the portable code (for tests).
bool sha256_accelerated();
void sha256_force_portable(bool on);

// The digest of a host file and its size: true, or false when it cannot be
// read (*why says why, in the system's words).
bool sha256_host_file(const std::string& path, std::string* hex, uint64_t* size, std::string* why);
