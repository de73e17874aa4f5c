// korvil-image DISK TRAY [--data DIR]: prints the path of the image the
// diskette was catalogued from (korvil-batch --deep, or the program's deep
// cataloguing of an image), after checking that it is still there and still
// has the SHA-256 it had then, so that
//   korvil --drive A="$(korvil-image 3 1)"
// opens the diskette again. Exit status 0 found and matching, 1 no image
// recorded, gone or changed (said so), 2 error.
#include <cstdio>
#include <string>
#include <vector>

#include "catalog/deep_sha256.h"
#include "tools/cli_deep.h"
#include "tools/cli_options.h"

namespace {

const char kUsage[] =
    "usage: korvil-image DISK TRAY [--data DIR]\n"
    "Prints the path of the image diskette DISK in tray TRAY was catalogued from\n"
    "(with korvil-batch --deep or Korvil's deep cataloguing), once its SHA-256 is\n"
    "checked, so that korvil --drive A=\"$(korvil-image 3 1)\" opens it again.\n"
    "Exit status: 0 found, 1 no image recorded, the image is gone or it has\n"
    "changed, 2 error.\n";

bool digits(const std::string& s) {
  return !s.empty() && s.size() <= 3 && s.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data;
  std::vector<std::string> args;
  bool help = false;
  bool bad = !cli_parse_options(argc, argv, "korvil-image", {{"data", &data}}, &args, &help);
  if (help) {
    std::fputs(kUsage, stdout);
    return kCliExitOk;
  }
  if (!bad && args.size() != 2) {
    std::fprintf(stderr, "korvil-image: give the DISK and TRAY numbers\n");
    bad = true;
  }
  if (!bad && (!digits(args[0]) || !digits(args[1]))) {
    std::fprintf(stderr, "korvil-image: DISK and TRAY are numbers of up to 3 digits\n");
    bad = true;
  }
  if (bad) {
    std::fputs(kUsage, stderr);
    return kCliExitError;
  }
  CliCatalog c;
  c.prog = "korvil-image";
  if (int rc = cli_open(&c, data, false); rc != kCliExitOk) return rc;
  DeepDb deep;
  const int open = cli_deep_open(&c, kDeepRead, &deep);
  int rc = kCliExitNone;
  DeepRecord rec;
  const std::string which = "disk " + args[0] + " tray " + args[1];
  const int found = open == 1 ? deep_find_image(&deep, args[0].c_str(), args[1].c_str(), &rec) : 0;
  if (open < 0) {
    rc = kCliExitError;
  } else if (found < 0) {
    std::fprintf(stderr, "korvil-image: reading the deep catalogue failed: %s\n", cli_db_error().c_str());
    rc = kCliExitError;
  } else if (found == 0) {
    std::fprintf(stderr, "korvil-image: %s has no image recorded (catalogue it with korvil-batch --deep)\n",
                 which.c_str());
  } else {
    const std::string& path = rec[kDeepPath];
    std::string hex, why;
    uint64_t size = 0;
    if (!sha256_host_file(path, &hex, &size, &why)) {
      std::fprintf(stderr, "korvil-image: %s: the image %s is gone (%s)\n", which.c_str(), path.c_str(), why.c_str());
    } else if (hex != rec[kDeepSha256]) {
      std::fprintf(stderr, "korvil-image: %s: the image %s has changed since it was catalogued (its SHA-256 no longer matches)\n",
                   which.c_str(), path.c_str());
    } else {
      std::printf("%s\n", path.c_str());
      rc = kCliExitOk;
    }
  }
  if (open == 1) deep_close(&deep);
  if (cli_close(&c) != kCliExitOk) rc = kCliExitError;
  return rc;
}
