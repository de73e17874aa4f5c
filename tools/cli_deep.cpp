// The companion from the shell.
#include "tools/cli_deep.h"

#include <cstdio>
#include <filesystem>

#include "catalog/cat_state.h"
#include "catalog/deep_scan.h"
#include "catalog/deep_sha256.h"

// Opens and closes the companion database beside the command's catalogue, wording failures from
// db_errno, and reads a diskette in depth through drive A:. The caller must have mapped the image
// to that drive beforehand; host_path serves only to identify and hash the image file.
int cli_deep_open(CliCatalog* c, int mode, DeepDb* d) {
  const int r = deep_open(deep_base_name(), mode, d);
  if (r >= 0) return r;
  // Only these two errors point at the index file, so only they get the advice to make a new one.
  const bool index = db_errno == kDbErrUnknownIndex || db_errno == kDbErrBadIndexFile;
  std::fprintf(stderr, "%s: cannot open the deep catalogue (KORVILX.DB) in '%s': %s%s\n", c->prog.c_str(),
               c->where.c_str(), cli_db_error().c_str(),
               index ? " (make a new index file with Korvil's Database Utilities)" : "");
  return -1;
}

int cli_deep_close(CliCatalog* c, DeepDb* d) {
  if (deep_close(d) == 0) return 0;
  std::fprintf(stderr, "%s: writing the deep catalogue failed: %s\n", c->prog.c_str(), cli_db_error().c_str());
  return -1;
}

int cli_deep_read(const std::string& host_path, CliDeepImage* out) {
  const int rc = deep_scan("A:\\*.*", DeepLimits{}, &out->scan);
  if (rc != 0) return rc;
  std::error_code ec;
  // A device holds whatever diskette is in it: only an image file is kept.
  if (!std::filesystem::is_regular_file(host_path, ec)) return 0;
  out->image.path = std::filesystem::absolute(host_path, ec).lexically_normal().string();
  // A failed hash does not fail the reading: the answer is still 0, and the scan stays usable.
  out->have_image = sha256_host_file(host_path, &out->image.sha256, &out->image.size, &out->why);
  out->image_failed = !out->have_image;
  return 0;
}
