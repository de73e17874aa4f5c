#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dos_fixture.h"
#include "platform/crit.h"
#include "platform/dos_dir.h"
#include "platform/dos_file.h"
#include "platform/dos_host.h"
#include "platform/dos_path.h"

using DosPathTest = DosDrive;

TEST_F(DosPathTest, CaseInsensitiveResolutionInsideTheRoot) {
  dir("Data");
  file("Data/Korvil.DB", "x");
  struct Row {
    const char* dos;
    int rc;
    const char* host;  // below root_, for rc 0
  } rows[] = {
      {"K:\\DATA\\KORVIL.DB", 0, "/Data/Korvil.DB"},
      {"k:/data/korvil.db", 0, "/Data/Korvil.DB"},
      {"K:\\DATA\\.\\..\\DATA\\KORVIL.DB", 0, "/Data/Korvil.DB"},
      {"K:\\DATA\\new.ini", 0, "/Data/new.ini"},  // a new last part keeps its case
      {"K:\\DATA\\verylongname.text", 0, "/Data/verylong.tex"},  // cut to 8.3 like DOS
      {"K:\\", 0, ""},
      {"K:\\..", kDosPathNotFound, nullptr},
      {"K:\\DATA\\..\\..\\etc", kDosPathNotFound, nullptr},
      {"K:\\NOSUCH\\FILE", kDosPathNotFound, nullptr},
      {"K:\\DATA\\KORVIL.DB\\X", kDosPathNotFound, nullptr},  // a file on the way
      {"K:\\DATA\\A*B", kDosPathNotFound, nullptr},
      {"K:\\DATA\\a b", kDosPathNotFound, nullptr},
      {"Q:\\X", kDosInvalidDrive, nullptr},
  };
  for (const auto& r : rows) {
    std::string host = "unchanged";
    EXPECT_EQ(dos_to_host(r.dos, &host), r.rc) << r.dos;
    if (r.rc == 0) {
      EXPECT_EQ(host, r.host[0] ? root_ + r.host : root_) << r.dos;
    }
  }
}

TEST_F(DosPathTest, CurrentDirectoryAndFullPath) {
  dir("Util");
  dir("Util/Long Name Dir");
  EXPECT_EQ(dos_set_drive(10), 11);
  EXPECT_EQ(dos_get_drive(), 10);
  EXPECT_EQ(dos_set_drive(20), 11);  // unmapped: stays on K:
  EXPECT_EQ(dos_get_drive(), 10);
  ASSERT_EQ(dos_chdir("\\util\\longna~1"), 0);
  std::string cwd;
  ASSERT_EQ(dos_get_cwd(-1, &cwd), 0);
  EXPECT_EQ(cwd, "UTIL\\LONGNA~1");
  std::string full;
  ASSERT_EQ(dos_full_path("..\\x.txt", &full), 0);
  EXPECT_EQ(full, "K:\\UTIL\\X.TXT");
  ASSERT_EQ(dos_full_path("file", &full), 0);
  EXPECT_EQ(full, "K:\\UTIL\\LONGNA~1\\FILE");
  ASSERT_EQ(dos_full_path("\\Program\\longname1.text", &full), 0);
  EXPECT_EQ(full, "K:\\PROGRAM\\LONGNAME.TEX");
  EXPECT_EQ(dos_full_path("..\\..\\..", &full), kDosPathNotFound);
  EXPECT_EQ(dos_chdir("K:\\NOSUCH"), kDosPathNotFound);
  EXPECT_EQ(dos_chdir(".."), 0);
  ASSERT_EQ(dos_get_cwd(10, &cwd), 0);
  EXPECT_EQ(cwd, "UTIL");
  EXPECT_EQ(dos_get_cwd(20, &cwd), kDosInvalidDrive);
}

TEST_F(DosPathTest, SymlinksNeverLeadOutOfTheDrive) {
  ASSERT_EQ(mkdir((tmp_ + "/outside").c_str(), 0755), 0);
  std::ofstream(tmp_ + "/outside/secret.txt") << "secret";
  dir("in");
  file("in/ok.txt", "ok");
  ASSERT_EQ(symlink((tmp_ + "/outside").c_str(), (root_ + "/out").c_str()), 0);
  ASSERT_EQ(symlink("../outside/secret.txt", (root_ + "/sec.txt").c_str()), 0);
  ASSERT_EQ(symlink("../nowhere.txt", (root_ + "/dangle.txt").c_str()), 0);
  ASSERT_EQ(symlink("in", (root_ + "/alias").c_str()), 0);
  std::string host;
  EXPECT_EQ(dos_to_host("K:\\OUT\\SECRET.TXT", &host), kDosPathNotFound);
  EXPECT_EQ(dos_to_host("K:\\OUT", &host), kDosAccessDenied);
  EXPECT_EQ(dos_to_host("K:\\SEC.TXT", &host), kDosAccessDenied);
  EXPECT_EQ(dos_to_host("K:\\DANGLE.TXT", &host), kDosAccessDenied);  // a create would land outside
  EXPECT_EQ(dos_chdir("K:\\OUT"), kDosPathNotFound);
  EXPECT_EQ(dos_copy_file("K:\\SEC.TXT", "K:\\COPY.TXT", kDosCopyNew, 0), kDosAccessDenied);
  EXPECT_FALSE(host_exists("COPY.TXT"));
  EXPECT_EQ(dos_copy_file("K:\\IN\\OK.TXT", "K:\\DANGLE.TXT", kDosCopyReplace, 0), kDosAccessDenied);
  EXPECT_FALSE(host_exists("../nowhere.txt"));
  // A link that stays inside is an ordinary path.
  ASSERT_EQ(dos_to_host("K:\\ALIAS\\OK.TXT", &host), 0);
  DosFileInfo info{};
  ASSERT_EQ(dos_file_info("K:\\ALIAS\\OK.TXT", &info), 0);
  EXPECT_EQ(info.size, 2u);
  // A whole drive may itself be a link.
  ASSERT_EQ(symlink(root_.c_str(), (tmp_ + "/klink").c_str()), 0);
  ASSERT_EQ(dos_map_drive('L', tmp_ + "/klink"), 0);
  EXPECT_EQ(dos_file_info("L:\\IN\\OK.TXT", &info), 0);
  EXPECT_EQ(dos_file_info("L:\\SEC.TXT", &info), kDosAccessDenied);
}

namespace {

// A critical-error handler that records its calls and answers from a script
// (the last answer repeats). On its first call it may run a repair.
struct CritScript {
  explicit CritScript(std::vector<int> a) : answers(std::move(a)) {}
  std::vector<int> answers;
  std::vector<std::pair<int, int>> calls;  // (code, drive)
  void (*repair)() = nullptr;
};
CritScript* g_crit = nullptr;

int scripted_crit(int code, int drive) {
  g_crit->calls.push_back({code, drive});
  if (g_crit->calls.size() == 1 && g_crit->repair) g_crit->repair();
  size_t i = std::min(g_crit->calls.size(), g_crit->answers.size()) - 1;
  return g_crit->answers[i];
}

std::string g_missing;
void make_missing() { mkdir(g_missing.c_str(), 0755); }

}  // namespace

TEST_F(DosPathTest, MissingDriveDirectoryIsDriveNotReady) {
  g_missing = tmp_ + "/floppy";
  ASSERT_EQ(dos_map_drive('A', g_missing), 0);
  DosFind f;
  std::string host;
  DosDiskFree df{};

  // No handler: the call fails at once.
  EXPECT_EQ(dos_find_first("A:\\*.*", kDosAttrAll, &f), kDosNotReady);

  for (int answer : {kCritIgnore, kCritAbort}) {
    CritScript s({kCritRetry, answer});
    g_crit = &s;
    plat_set_crit_handler(scripted_crit);
    EXPECT_EQ(dos_find_first("A:\\*.*", kDosAttrAll, &f), kDosNotReady) << answer;
    ASSERT_EQ(s.calls.size(), 2u) << "retry asks again, then " << answer << " gives up";
    EXPECT_EQ(s.calls[0], std::make_pair(int{kCritDriveNotReady}, 0));
    EXPECT_EQ(dos_to_host("A:\\X", &host), kDosNotReady);
    EXPECT_EQ(dos_disk_free(1, &df), kDosNotReady);
    EXPECT_EQ(dos_mkdir("A:\\D"), kDosNotReady);
  }

  // Retry after the medium appeared: the call goes on and sees an empty drive.
  CritScript s({kCritRetry});
  s.repair = make_missing;
  g_crit = &s;
  plat_set_crit_handler(scripted_crit);
  EXPECT_EQ(dos_find_first("A:\\*.*", kDosAttrAll, &f), kDosNoMoreFiles);
  EXPECT_EQ(s.calls.size(), 1u);

  // An unmapped drive is not a medium error: no question.
  s.calls.clear();
  EXPECT_EQ(dos_find_first("B:\\*.*", kDosAttrAll, &f), kDosInvalidDrive);
  EXPECT_TRUE(s.calls.empty());
  g_crit = nullptr;
}

TEST_F(DosPathTest, MediaErrorsAskTheCriticalErrorHandler) {
  file("src.txt", "data");
  struct Row {
    int err;
    int code;     // the critical-error code asked
    int dos_rc;   // the result after Ignore
  } rows[] = {
      {EROFS, kCritWriteProtect, kDosWriteProtect},
      {EIO, kCritWriteFault, kDosWriteFault},
  };
  for (const auto& r : rows) {
    CritScript s({kCritIgnore});
    g_crit = &s;
    plat_set_crit_handler(scripted_crit);
    dos_fault_inject(r.err, 1);
    EXPECT_EQ(dos_mkdir("K:\\NEWDIR"), r.dos_rc) << r.err;
    ASSERT_EQ(s.calls.size(), 1u);
    EXPECT_EQ(s.calls[0], std::make_pair(r.code, 10));
    EXPECT_FALSE(host_exists("NEWDIR"));
  }
  // A read that fails with EIO is a read fault; Retry repeats it and the
  // copy completes.
  CritScript s({kCritRetry});
  g_crit = &s;
  plat_set_crit_handler(scripted_crit);
  dos_fault_inject(EIO, 1, 2);  // past the two opens, onto the first read
  EXPECT_EQ(dos_copy_file("K:\\SRC.TXT", "K:\\DST.TXT", kDosCopyNew, 0), 0);
  ASSERT_EQ(s.calls.size(), 1u);
  EXPECT_EQ(s.calls[0].first, kCritReadFault);
  EXPECT_EQ(host_text("DST.TXT"), "data");
  // Errors that are not medium errors are returned without a question.
  s.calls.clear();
  dos_fault_inject(ENOSPC, 1);
  EXPECT_EQ(dos_mkdir("K:\\FULL"), kDosDiskFull);
  EXPECT_TRUE(s.calls.empty());
  dos_fault_inject(0, 0);
  g_crit = nullptr;
}

TEST_F(DosPathTest, UnreadableDriveDirectoryIsDriveNotReady) {
  // Permission bits do not stop root, who runs the tests in CI.
  if (geteuid() == 0) GTEST_SKIP() << "needs a user that permission bits apply to";
  std::string dir = tmp_ + "/locked";
  ASSERT_EQ(mkdir(dir.c_str(), 0), 0);
  ASSERT_EQ(dos_map_drive('A', dir), 0);
  CritScript s({kCritIgnore});
  g_crit = &s;
  plat_set_crit_handler(scripted_crit);
  DosFind f;
  EXPECT_EQ(dos_find_first("A:\\*.*", kDosAttrAll, &f), kDosNotReady);
  ASSERT_EQ(s.calls.size(), 1u);
  EXPECT_EQ(s.calls[0], std::make_pair(int{kCritDriveNotReady}, 0));
  g_crit = nullptr;
}
