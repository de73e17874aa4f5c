// The listing when the heap runs out: the entries allocated before are kept
// and sorted, and the message line says so without waiting for a key.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "catalog/fb_dir.h"
#include "platform/dos_path.h"
#include "terminal/headless.h"
#include "screen/scr.h"
#include "screen/text.h"

namespace {
// Allocations through the nothrow operator new left before it fails; < 0:
// no limit. Only the listing allocates that way.
int g_nothrow_budget = -1;
}  // namespace

void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (g_nothrow_budget == 0) return nullptr;
  if (g_nothrow_budget > 0) --g_nothrow_budget;
  try {
    return ::operator new(n);
  } catch (...) {
    return nullptr;
  }
}

TEST(FbMemory, OutOfMemoryKeepsWhatWasRead) {
  headless_reset();
  ASSERT_EQ(scr_init(), 3);
  char tmpl[] = "/tmp/korvil_fbmem_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string root = tmpl;
  for (const char* n : {"e.txt", "d.txt", "c.txt", "b.txt", "a.txt"}) std::ofstream(root + "/" + n) << n;
  dos_reset_drives();
  ASSERT_EQ(dos_map_drive('A', root), 0);

  g_nothrow_budget = 3;
  const char* args[] = {"A:\\*.*", "/F"};
  fb_read_dir(2, args, 0);
  g_nothrow_budget = -1;

  EXPECT_EQ(fb_entry_count, 3);
  EXPECT_EQ(fb_file_count, 3);
  EXPECT_EQ(fb_total_bytes, 15u);
  EXPECT_STREQ(fb_entry_table[0]->name, "A.TXT");
  EXPECT_STREQ(fb_entry_table[2]->name, "C.TXT");
  EXPECT_EQ(fb_entry_table[3], nullptr);
  EXPECT_NE(headless_row_text(kMsgTextRow).find("OUT OF MEMORY ... Press any key"), std::string::npos)
      << headless_screen_dump();
  EXPECT_EQ(headless_keys_left(), 0);

  fb_free_list();
  scr_restore();
  dos_reset_drives();
  std::string cmd = "rm -rf '" + root + "'";
  (void)std::system(cmd.c_str());
}
