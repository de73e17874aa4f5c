// A temporary host directory mapped as drive K:, with helpers to fill it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/crit.h"
#include "platform/dos_path.h"

class DosDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    char tmpl[] = "/tmp/korvil_dos_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    tmp_ = tmpl;
    root_ = tmp_ + "/k";
    ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
    dos_reset_drives();
    ASSERT_EQ(dos_map_drive('K', root_), 0);
    plat_set_crit_handler(nullptr);
  }
  void TearDown() override {
    plat_set_crit_handler(nullptr);
    dos_reset_drives();
    std::string cmd = "chmod -R u+rwx '" + tmp_ + "' && rm -rf '" + tmp_ + "'";
    (void)std::system(cmd.c_str());
  }
  // Writes a host file below the drive's root (parent directories must exist).
  void file(const std::string& rel, const std::string& text = "") {
    std::ofstream(root_ + "/" + rel, std::ios::binary) << text;
  }
  void dir(const std::string& rel) { ASSERT_EQ(mkdir((root_ + "/" + rel).c_str(), 0755), 0); }
  bool host_exists(const std::string& rel) {
    struct stat st;
    return lstat((root_ + "/" + rel).c_str(), &st) == 0;
  }
  std::string host_text(const std::string& rel) {
    std::ifstream in(root_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string tmp_;   // the temporary directory (outside the drive)
  std::string root_;  // K:'s host directory, tmp_/k
};
