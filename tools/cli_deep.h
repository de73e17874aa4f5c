// The companion database from the shell: opening it beside the catalogue a
// command has open, and the deep reading of one diskette image for
// korvil-batch --deep. Messages name the command, in Linux terms.
#pragma once

#include <string>
#include <vector>

#include "catalog/deep_db.h"
#include "catalog/deep_scan.h"
#include "tools/cli_catalog.h"

// Opens the companion beside c's catalogue (mode as deep_open): 1 open, 0
// none there (nothing said), -1 after the message.
int cli_deep_open(CliCatalog* c, int mode, DeepDb* d);
// Closes it: 0, or -1 after the message.
int cli_deep_close(CliCatalog* c, DeepDb* d);

// What the deep reading of one image found.
struct CliDeepImage {
  DeepScan scan;
  DeepImage image;
  bool have_image = false;   // false for a device, or an image that could not be read
  bool image_failed = false;  // an image file whose SHA-256 could not be taken
  std::string why;            // then why
};
// Reads below the root of the image mapped as drive A: (the filter
// "A:\*.*") and, when host_path is an image file rather than a device,
// its SHA-256. 0, or the DOS error that kept
// the root from being read.
int cli_deep_read(const std::string& host_path, CliDeepImage* out);
