// libFuzzer target: the input is a disk image. The FAT reader opens it,
// counts its free clusters and walks every directory it can reach (a few
// levels deep), checking each entry's chain and reading each file's chain
// and bytes. Damage must end in a status, never in a crash, a sanitizer
// report or a hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fat_volume.h"

namespace {

constexpr int kMaxDepth = 6;
constexpr int kMaxDirs = 64;
constexpr size_t kMaxRead = 64 * 1024;

void walk(FatVolume& v, uint32_t cluster, int depth, int* dirs) {
  if (depth > kMaxDepth || ++*dirs > kMaxDirs) return;
  std::vector<FatDirEntry> entries;
  if (v.read_dir(cluster, &entries) != kFatOk) return;
  std::vector<uint8_t> buf;
  for (const FatDirEntry& e : entries) {
    const std::string name = fat_display_name(e.raw);
    int fault = kFatChainSound;
    v.check_entry(e, &fault);
    if (e.attrib & kFatVolumeAttr) continue;
    if (e.attrib & kFatDirAttr) {
      if (name != "." && name != ".." && e.cluster != 0) walk(v, e.cluster, depth + 1, dirs);
      continue;
    }
    std::vector<uint32_t> chain;
    if (v.file_chain(e.cluster, e.size, &chain) != kFatOk) continue;
    buf.resize(std::min<size_t>(e.size, kMaxRead));
    v.read_file(chain, 0, buf.data(), buf.size());
    if (e.size > 1) v.read_file(chain, e.size - 1, buf.data(), 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FatMemMedium medium(data, size);
  FatVolume v;
  if (v.open(&medium) != kFatOk) return 0;
  uint32_t free = 0;
  v.free_clusters(&free);
  int dirs = 0;
  walk(v, 0, 0, &dirs);
  return 0;
}
