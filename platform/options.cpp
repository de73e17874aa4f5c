/*
 * Reads the command line once from left to right and applies each option as soon as it is
 * recognised: the pool size and sync flag go into two file-level variables read back through the
 * getters, while printer and drive settings go straight to their own modules. The first bad
 * argument ends the scan, but options before it have already taken effect. Only the choice of
 * starting directory waits until the whole line is read.
 */
#include "platform/options.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos_path.h"
#include "platform/printer.h"

namespace {

constexpr const char* kVersion = "korvil 3.00";

constexpr const char* kHelp =
    "Usage: korvil [OPTION]...\n"
    "Catalogues floppy diskettes and prints their labels and index reports,\n"
    "in an 80 x 25 terminal.\n"
    "\n"
    "  --drive LETTER=PATH  show PATH as DOS drive LETTER:; may be given for\n"
    "                       several drives. PATH is a host directory, or a FAT\n"
    "                       diskette or disk image file or block device (such as\n"
    "                       a USB floppy drive), read-only. C: is the host root /\n"
    "                       unless given; A: and B: exist only when given (a\n"
    "                       missing PATH reads as a drive not ready).\n"
    "                       The start-up directory stays current (korvil.ini\n"
    "                       is there): outside every drive given, it shows as\n"
    "                       the first free drive from D: on.\n"
    "  --printer SINK       send the printer's bytes to SINK: a file or device\n"
    "                       path, |COMMAND to pipe them to a command, or\n"
    "                       pdf:PATH to write each print job as a PDF file\n"
    "                       (later jobs with -2, -3 ... before the extension);\n"
    "                       the default is korvil.prn in the start-up directory.\n"
    "  --sheet SHEET        paper of pdf: labels: continuous (one label a page,\n"
    "                       the default), a4 or letter (sheets of labels).\n"
    "  --buffers N          keep N index blocks of 512 bytes in memory (4 to\n"
    "                       65536; 1000 unless given).\n"
    "  --sync               force every change of the catalogue to the disk\n"
    "                       before going on, so that even a power cut leaves it\n"
    "                       whole (slower; without it a failed write or a\n"
    "                       killed program never damages it either).\n"
    "  --help               show this help and exit.\n"
    "  --version            show the version and exit.\n";

// The papers a pdf: sink lays labels out on.
constexpr const char* kSheets[] = {"continuous", "a4", "letter"};

bool known_sheet(const std::string& value) {
  for (const char* s : kSheets)
    if (value == s) return true;
  return false;
}

int g_buffers = 0;  // 0: not given
bool g_sync = false;

// The 0 is also what plat_parse_options returns to end the program, so it can return this call
// directly; the exit status of 2 was set before the scan began.
int bad(const std::string& message) {
  std::fprintf(stderr, "korvil: %s\nTry 'korvil --help' for more information.\n", message.c_str());
  return 0;
}

// LETTER=PATH (LETTER: also accepted); a relative PATH is taken from the
// start-up directory.
bool parse_drive(const std::string& value, char* letter, std::string* path) {
  // Splitting at the first '=' lets the path hold more of them: A=/x=y gives drive A and path
  // /x=y.
  size_t eq = value.find('=');
  if (eq == std::string::npos) return false;
  std::string name = value.substr(0, eq);
  if (name.size() == 2 && name[1] == ':') name.pop_back();
  if (name.size() != 1 || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
  std::string p = value.substr(eq + 1);
  if (p.empty()) return false;
  if (p[0] != '/') {
    char cwd[4096];
    // A failure here rejects the whole option; letter and path are written only once nothing can
    // fail any more.
    if (!getcwd(cwd, sizeof cwd)) return false;
    p = std::string(cwd) + "/" + p;
  }
  *letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  *path = p;
  return true;
}

}  // namespace

int plat_option_buffers() { return g_buffers; }
bool plat_option_sync() { return g_sync; }

int plat_parse_options(int argc, char** argv, int* exit_status) {
  *exit_status = 2;
  bool drives_given = false;
  g_buffers = 0;
  g_sync = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Order counts: --help before a bad option prints the help and ends with 0, but after one it
    // is not reached.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      *exit_status = 0;
      return 0;
    }
    if (arg == "--sync") {
      g_sync = true;
      continue;
    }
    if (arg == "--version") {
      std::printf("%s\n", kVersion);
      *exit_status = 0;
      return 0;
    }
    // --NAME VALUE or --NAME=VALUE.
    std::string name = arg, value;
    bool has_value = false;
    // Only the first '=' separates name from value, so --drive=A=/mnt yields --drive and A=/mnt.
    const size_t eq = arg.find('=');
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
    if (name == "--drive" || name == "--printer" || name == "--sheet" || name == "--buffers") {
      // has_value tells an empty value from an absent one: --printer= passes an empty spec, which
      // selects the default sink, instead of taking the next argument.
      if (!has_value) {
        if (i + 1 >= argc) return bad("option '" + name + "' needs a value");
        // The next argument is taken whatever it looks like, so --printer --sync names a sink
        // called --sync. Advancing i keeps the loop from reading it again as an option.
        value = argv[++i];
      }
      if (name == "--printer") {
        if (value == "pdf:") return bad("option '--printer pdf:' needs a file, such as pdf:labels.pdf");
        plat_prn_set_sink(value);
        continue;
      }
      if (name == "--sheet") {
        // The setter stores any string it is given, so the check has to come first.
        if (!known_sheet(value))
          return bad("bad sheet '" + value + "' for --sheet: expected continuous, a4 or letter");
        plat_prn_set_pdf_sheet(value);
        continue;
      }
      if (name == "--buffers") {
        char* end = nullptr;
        long n = std::strtol(value.c_str(), &end, 10);
        // strtol leaves end at the first unread character, so 12x fails on *end; a number too
        // large for long comes back clamped and fails the range test. The range also makes the
        // cast to int lossless and keeps 0 free to mean not given.
        if (value.empty() || *end != '\0' || n < kPlatMinBuffers || n > kPlatMaxBuffers)
          return bad("bad count '" + value + "' for --buffers: expected a number from " +
                     std::to_string(kPlatMinBuffers) + " to " + std::to_string(kPlatMaxBuffers));
        g_buffers = static_cast<int>(n);
        continue;
      }
      char letter = 0;
      std::string path;
      if (!parse_drive(value, &letter, &path))
        return bad("bad drive '" + value + "' for --drive: expected LETTER=PATH, such as A=/mnt/floppy");
      dos_map_drive(letter, path);
      // Remembered rather than acted on, so that dos_start_in_host_cwd runs once, after the last
      // drive is mapped.
      drives_given = true;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') return bad("unknown option '" + arg + "'");
    return bad("unexpected argument '" + arg + "'");
  }
  // Whatever the drives, the program starts in the directory it was started
  // from (korvil.ini and the first data directory are there).
  if (drives_given) dos_start_in_host_cwd();
  *exit_status = 0;
  return 1;
}
