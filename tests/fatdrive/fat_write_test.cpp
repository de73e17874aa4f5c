// Changes to an image drive, with the program running: every write asks
// the critical-error question "Write protect error" and leaves the image as
// it was; the checks DOS makes before writing answer without a question.
#include <functional>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/handlers.h"
#include "fat_image.h"
#include "platform/crit.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/file_ops.h"

namespace app_test {
namespace {

int g_questions = 0;
int g_last_code = -1;
// The prompt as it stands while the handler waits for its answer (the
// bottom bar is put back once it is answered); the answer is Ignore.
std::string g_prompt_row;
int answer_ignore() {
  g_prompt_row = app_test::row_text(23);
  return pc_key_word_for_char('i');
}

int counting_handler(int code, int drive) {
  ++g_questions;
  g_last_code = code;
  return crit_handler(code, drive);
}

// Opens a file through the file seam, only for the answer.
int open_as(const char* path, int mode) {
  int fd = -1;
  return file_ops()->open(path, mode, &fd);
}

class FatWriteTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    img_ = (dir_ / "disk.img").string();
  }
  std::string img_;
};

TEST_F(FatWriteTest, ChangesAskWriteProtectAndLeaveTheImageAlone) {
  SKIP_WITHOUT_FAT_TOOLS();
  fat_test::make_image(img_, 1440);
  fat_test::put_file(img_, dir_.string(), "::/ONE.TXT", 100);
  fat_test::put_file(img_, dir_.string(), "::/READ.ME", 10);
  fat_test::run({"mattrib", "-i", img_, "+r", "::/READ.ME"});
  fat_test::run({"mmd", "-i", img_, "::/SUB"});
  write_file(dir_ / "SRC.TXT", "source");
  const std::vector<uint8_t> before = fat_test::read_bytes(img_);
  ASSERT_EQ(dos_map_drive('A', img_), 0);

  struct Case {
    const char* what;
    std::function<int()> op;
    int rc;
    bool asks;  // the write-protect question comes up
  };
  const Case cases[] = {
      {"delete", [] { return dos_remove("A:\\ONE.TXT"); }, kDosWriteProtect, true},
      {"delete (file seam)", [] { return file_ops()->remove("A:\\ONE.TXT"); }, kDosWriteProtect, true},
      {"rename", [] { return dos_rename("A:\\ONE.TXT", "A:\\TWO.TXT"); }, kDosWriteProtect, true},
      {"make directory", [] { return dos_mkdir("A:\\NEW"); }, kDosWriteProtect, true},
      {"remove directory", [] { return dos_rmdir("A:\\SUB"); }, kDosWriteProtect, true},
      {"copy onto", [] { return dos_copy_file("C:\\SRC.TXT", "A:\\SRC.TXT", kDosCopyNew, 0); }, kDosWriteProtect, true},
      {"copy replacing", [] { return dos_copy_file("C:\\SRC.TXT", "A:\\ONE.TXT", kDosCopyReplace, 0); },
       kDosWriteProtect, true},
      {"copy within", [] { return dos_copy_file("A:\\ONE.TXT", "A:\\SUB\\ONE.TXT", kDosCopyNew, 0); },
       kDosWriteProtect, true},
      {"create a file", [] { return open_as("A:\\NEW.DB", kFileCreate); }, kDosWriteProtect, true},
      {"open for writing", [] { return open_as("A:\\ONE.TXT", kFileOpenReadWrite); }, kDosWriteProtect, true},
      {"set the time", [] { return dos_set_file_time("A:\\ONE.TXT", 0, 0); }, kDosWriteProtect, true},
      // Refused before anything is written, as DOS refuses them.
      {"delete read-only", [] { return dos_remove("A:\\READ.ME"); }, kDosAccessDenied, false},
      {"delete a directory", [] { return dos_remove("A:\\SUB"); }, kDosAccessDenied, false},
      {"delete missing", [] { return dos_remove("A:\\NOPE.TXT"); }, kDosFileNotFound, false},
      {"make existing directory", [] { return dos_mkdir("A:\\SUB"); }, kDosAccessDenied, false},
      {"open missing for writing", [] { return open_as("A:\\NOPE.DB", kFileOpenReadWrite); }, kDosFileNotFound, false},
      {"create over a directory", [] { return open_as("A:\\SUB", kFileCreate); }, kDosAccessDenied, false},
      {"copy onto existing", [] { return dos_copy_file("C:\\SRC.TXT", "A:\\ONE.TXT", kDosCopyNew, 0); },
       kDosFileExists, false},
      {"copy into missing directory", [] { return dos_copy_file("C:\\SRC.TXT", "A:\\NODIR\\X", kDosCopyNew, 0); },
       kDosPathNotFound, false},
      {"rename to another drive", [] { return dos_rename("A:\\ONE.TXT", "C:\\ONE.TXT"); }, kDosNotSameDevice, false},
      {"rename from another drive", [] { return dos_rename("C:\\SRC.TXT", "A:\\SRC.TXT"); }, kDosNotSameDevice, false},
  };
  stage([&] {
    plat_set_crit_handler(counting_handler);
    headless_set_starved_hook(answer_ignore);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      g_questions = 0;
      g_last_code = -1;
      g_prompt_row.clear();
      EXPECT_EQ(c.op(), c.rc);
      EXPECT_EQ(g_questions, c.asks ? 1 : 0);
      if (c.asks) {
        EXPECT_EQ(g_last_code, kCritWriteProtect);
        EXPECT_EQ(g_prompt_row.substr(1, 39), "Write protect error... Please correct, ");
      }
    }
    headless_set_starved_hook(app_test::run_next_stage);
    // Retry asks again: the image stays read-only.
    g_questions = 0;
    headless_push_key(pc_key_word_for_char('r'));
    headless_push_key(pc_key_word_for_char('I'));
    EXPECT_EQ(dos_remove("A:\\ONE.TXT"), kDosWriteProtect);
    EXPECT_EQ(g_questions, 2);
    // Reading still works.
    EXPECT_EQ(dos_copy_file("A:\\ONE.TXT", "C:\\ONE.TXT", kDosCopyNew, 0), kDosOk);
    crit_install();
  }, keys("q"));
  EXPECT_EQ(run_korvil(), 0);
  EXPECT_EQ(next_stage(), stages().size());
  EXPECT_EQ(fat_test::read_bytes(img_), before);
  EXPECT_EQ(read_file(dir_ / "ONE.TXT"), std::string(100, 'x'));
}

}  // namespace
}  // namespace app_test
