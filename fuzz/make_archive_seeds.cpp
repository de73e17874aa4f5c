// Writes the starting corpus of archive_fuzz into a directory: small
// archives of each kind libarchive writes, and a stored lha archive, each
// prefixed with the byte that makes the fuzz target read it under its name.
#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Kind {
  const char* file;
  int name;  // index into the fuzz target's names
  const char* format;
  const char* filter;
};

std::string write(const Kind& k) {
  std::vector<char> buf(1 << 20);
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_by_name(a, k.format);
  if (k.filter) archive_write_add_filter_by_name(a, k.filter);
  archive_write_open_memory(a, buf.data(), buf.size(), &used);
  const char* names[] = {"DIR/", "DIR/A.TXT", "B.EXE", "INNER.ZIP"};
  for (const char* n : names) {
    archive_entry* e = archive_entry_new();
    const bool dir = n[std::string(n).size() - 1] == '/';
    const std::string data = dir ? "" : std::string(200, n[0]);
    archive_entry_set_pathname(e, n);
    archive_entry_set_filetype(e, dir ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(data.size()));
    archive_entry_set_mtime(e, 662905800, 0);
    archive_write_header(a, e);
    archive_write_data(a, data.data(), data.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
  return std::string(1, static_cast<char>(k.name)) + std::string(buf.data(), used);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: archive_fuzz_seeds DIR\n");
    return 2;
  }
  const Kind kinds[] = {{"zip", 0, "zip", nullptr}, {"7z", 3, "7zip", nullptr}, {"tar", 5, "ustar", nullptr},
                        {"tgz", 6, "ustar", "gzip"}, {"gz", 7, "raw", "gzip"}};
  for (const Kind& k : kinds) std::ofstream(std::string(argv[1]) + "/" + k.file, std::ios::binary) << write(k);
  // A stored level-0 lha member.
  std::string lha = "\x01";
  const std::string body = std::string("-lh0-") + std::string("\x05\0\0\0\x05\0\0\0\0\x60\x23\x16\x20\0\x05", 15) +
                           "A.TXT" + std::string("\0\0", 2);
  lha += static_cast<char>(body.size());
  unsigned sum = 0;
  for (const char c : body) sum += static_cast<unsigned char>(c);
  lha += static_cast<char>(sum & 0xFF);
  lha += body + "hello" + std::string(1, '\0');
  std::ofstream(std::string(argv[1]) + "/lzh", std::ios::binary) << lha;
  return 0;
}
