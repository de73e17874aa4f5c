// libFuzzer target: the input is an archive. Its first byte chooses the
// name it is read under (so each kind's reader and the compressed-size
// parsers of zip and lha get their turn), the rest are its bytes. The deep
// reading lists its members and reads archives inside it; damage must end
// in a note, never in a crash, a sanitizer report or a hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "catalog/deep_scan.h"

namespace {

const char* const kNames[] = {"\\A.ZIP", "\\A.LZH", "\\A.CAB", "\\A.7Z", "\\A.RAR", "\\A.TAR", "\\A.TGZ", "\\A.GZ"};

class Bytes : public ArcSource {
 public:
  Bytes(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  bool read_at(int64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (offset < 0 || static_cast<size_t>(offset) >= n_) return true;
    *got = n < n_ - static_cast<size_t>(offset) ? n : n_ - static_cast<size_t>(offset);
    if (*got) std::memcpy(buf, d_ + offset, *got);
    return true;
  }
  int64_t size() override { return static_cast<int64_t>(n_); }

 private:
  const uint8_t* d_;
  size_t n_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  DeepLimits limits;
  limits.max_entries = 2000;
  limits.max_nested_bytes = 1u << 20;
  DeepScan scan;
  ArcBudget budget{&limits, &scan};
  Bytes src(data + 1, size - 1);
  arc_list(src, kNames[data[0] % (sizeof kNames / sizeof kNames[0])], 1, &budget);
  return 0;
}
