#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "dos_fixture.h"
#include "tests/unprivileged.h"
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
      {ENOMEDIUM, kCritDriveNotReady, kDosNotReady},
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
  // Reads that fail with EIO are read faults; Ignore or Abort still fails
  // the call, and a copy whose write failed is never reported as done.
  DosFind f;
  DosDiskFree df{};
  DosFileInfo info{};
  struct Op {
    const char* what;
    int (*run)(DosFind*, DosDiskFree*, DosFileInfo*);
    int skip;  // host calls before the one that fails
    int code;
    int dos_rc;
  } ops[] = {
      {"find", [](DosFind* f, DosDiskFree*, DosFileInfo*) { return dos_find_first("K:\\*.*", kDosAttrAll, f); },
       0, kCritReadFault, kDosReadFault},
      {"free", [](DosFind*, DosDiskFree* d, DosFileInfo*) { return dos_disk_free(11, d); }, 0, kCritReadFault,
       kDosReadFault},
      {"info", [](DosFind*, DosDiskFree*, DosFileInfo* i) { return dos_file_info("K:\\SRC.TXT", i); }, 0,
       kCritReadFault, kDosReadFault},
      {"copy write", [](DosFind*, DosDiskFree*, DosFileInfo*) {
         return dos_copy_file("K:\\SRC.TXT", "K:\\W.TXT", kDosCopyReplace, 0);
       }, 3, kCritWriteFault, kDosWriteFault},
  };
  for (const auto& op : ops) {
    for (int answer : {kCritIgnore, kCritAbort}) {
      CritScript s({answer});
      g_crit = &s;
      plat_set_crit_handler(scripted_crit);
      dos_fault_inject(EIO, 1, op.skip);
      EXPECT_EQ(op.run(&f, &df, &info), op.dos_rc) << op.what << " " << answer;
      ASSERT_EQ(s.calls.size(), 1u) << op.what;
      EXPECT_EQ(s.calls[0], std::make_pair(op.code, 10)) << op.what;
      dos_fault_inject(0, 0);
    }
  }
  EXPECT_EQ(host_text("W.TXT"), "");  // created, nothing written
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
  unprivileged::run({tmp_}, [this] {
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
  });
}

namespace {

// Makes host directory dir (and its parents) the process's current
// directory for one test, and C: with it, as at start-up; restores both.
class StartIn {
 public:
  explicit StartIn(const std::string& dir) {
    char buf[4096];
    old_ = getcwd(buf, sizeof buf) ? buf : "/";
    std::string cmd = "mkdir -p '" + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(chdir(dir.c_str()), 0);
    dos_reset_drives();
  }
  ~StartIn() {
    if (chdir(old_.c_str()) != 0) (void)chdir("/");
    dos_reset_drives();
  }

 private:
  std::string old_;
};

}  // namespace

TEST_F(DosPathTest, StartUpDirectoryWithLongNamesRoundTrips) {
  // C: is the host root; its current directory is the start-up directory,
  // named through aliases. What the program builds from it leads back there.
  std::string start = tmp_ + "/My Long Folder.d/Mixed Case/korvil-build";
  StartIn in(start);
  std::string cwd;
  ASSERT_EQ(dos_get_cwd(2, &cwd), 0);
  ASSERT_EQ(cwd.compare(0, 4, "TMP\\"), 0) << cwd;
  EXPECT_EQ(cwd.substr(cwd.find('\\', 4)), "\\MYLONG~1.D\\MIXEDC~1\\KORVIL~1") << cwd;

  std::string full;
  ASSERT_EQ(dos_full_path("korvil.ini", &full), 0);
  EXPECT_EQ(full, "C:\\" + cwd + "\\KORVIL.INI");
  const std::string ini = "C:\\" + cwd + "\\korvil.ini";  // start-up directory + "\korvil.ini"
  std::string host;
  for (const std::string& name : {ini, full, std::string("korvil.ini"), std::string("C:KORVIL.INI")}) {
    ASSERT_EQ(dos_to_host(name, &host), 0) << name;
    EXPECT_EQ(host.substr(0, start.size() + 1), start + "/") << name;
  }
  ASSERT_EQ(dos_to_host(ini, &host), 0);
  std::ofstream(host) << "C:\\DATA 0 0";
  DosFind f;
  ASSERT_EQ(dos_find_first(full, 0, &f), 0);
  EXPECT_STREQ(f.name, "KORVIL.INI");
  dos_find_close(&f);
  DosFileInfo info{};
  ASSERT_EQ(dos_file_info("KORVIL.INI", &info), 0);
  EXPECT_EQ(info.size, 11u);
  // A sub-directory made by DOS name in it is entered and left again.
  ASSERT_EQ(dos_mkdir("C:\\" + cwd + "\\CAT"), 0);
  ASSERT_EQ(dos_chdir("CAT"), 0);
  ASSERT_EQ(dos_chdir("C:\\" + cwd), 0);

  // Names with blanks typed by the user are refused with a DOS code.
  struct Row {
    const char* path;
    int rc;
  } rows[] = {
      {"My Long Folder.d", kDosPathNotFound},
      {"C:\\TMP\\MY FILE.TXT", kDosPathNotFound},
      {"A B\\C.TXT", kDosPathNotFound},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(dos_to_host(r.path, &host), r.rc) << r.path;
    EXPECT_EQ(dos_chdir(r.path), r.rc) << r.path;
    EXPECT_EQ(dos_mkdir(r.path), r.rc) << r.path;
    EXPECT_EQ(dos_find_first(std::string(r.path) + "\\*.*", kDosAttrAll, &f), r.rc) << r.path;
  }
}

TEST_F(DosPathTest, DeepDirectoriesKeepTheirWholePath) {
  // Deeper than the 63 characters DOS could hold: the text stays whole
  // (callers with DOS-sized buffers check it) and leads back to the host.
  std::string dos;
  std::string host_dir = root_;
  for (int i = 1; i <= 8; ++i) {
    std::string part = "LEVEL00" + std::to_string(i);
    dos += (i > 1 ? "\\" : "") + part;
    host_dir += "/" + part;
    ASSERT_EQ(mkdir(host_dir.c_str(), 0755), 0);
  }
  ASSERT_EQ(dos_set_drive(10), 11);
  ASSERT_EQ(dos_chdir("K:\\" + dos), 0);
  std::string cwd;
  ASSERT_EQ(dos_get_cwd(10, &cwd), 0);
  EXPECT_EQ(cwd, dos);
  std::string full;
  ASSERT_EQ(dos_full_path("korvil.ini", &full), 0);
  EXPECT_EQ(full, "K:\\" + dos + "\\KORVIL.INI");
  std::string host;
  ASSERT_EQ(dos_to_host(full, &host), 0);
  EXPECT_EQ(host, host_dir + "/KORVIL.INI");
  ASSERT_EQ(dos_chdir("\\"), 0);
  ASSERT_EQ(dos_chdir("K:\\" + cwd), 0);  // back, as at the end of a run
  ASSERT_EQ(dos_get_cwd(10, &cwd), 0);
  EXPECT_EQ(cwd, dos);
}

TEST_F(DosPathTest, StartUpDirectoryBelowAParentThatCannotBeListed) {
  // A parent that may be entered but not read (as a home directory of mode
  // 711 on a shared host is for other users): its names cannot be listed,
  // yet the start-up directory below it and what is built from it must be
  // reached (as a user that permission bits apply to).
  unprivileged::run({tmp_}, [this] {
    std::string start = tmp_ + "/alice/My Work/build";
    std::string cmd = "mkdir -p '" + start + "' && mkdir '" + tmp_ + "/alice/public'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_EQ(chmod((tmp_ + "/alice").c_str(), 0311), 0);  // its owner here is the tester
    StartIn in(start);
    std::string cwd;
    ASSERT_EQ(dos_get_cwd(2, &cwd), 0);
    EXPECT_EQ(cwd.substr(cwd.rfind("\\ALICE")), "\\ALICE\\MYWORK~1\\BUILD") << cwd;
    std::string host;
    ASSERT_EQ(dos_to_host("C:\\" + cwd + "\\korvil.ini", &host), 0);
    EXPECT_EQ(host, start + "/korvil.ini");
    std::string alice = "C:\\" + cwd.substr(0, cwd.rfind("\\MYWORK~1"));
    ASSERT_EQ(dos_to_host(alice + "\\PUBLIC", &host), 0);  // a legal name typed in DOS case
    EXPECT_EQ(host, tmp_ + "/alice/public");
  });
}

TEST_F(DosPathTest, StartUpDirectoryRemovedBeforeTheStartFailsWithACode) {
  // The root must not stand in for it: korvil.ini would land in "/".
  std::string gone = tmp_ + "/gone";
  StartIn in(gone);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  dos_reset_drives();
  std::string cwd = "unchanged";
  std::string full;
  std::string host;
  EXPECT_EQ(dos_get_cwd(2, &cwd), kDosPathNotFound);
  EXPECT_EQ(cwd, "unchanged");
  EXPECT_EQ(dos_full_path("KORVIL.INI", &full), kDosPathNotFound);
  EXPECT_EQ(dos_to_host("KORVIL.INI", &host), kDosPathNotFound);
  DosFind f;
  EXPECT_EQ(dos_find_first("*.*", kDosAttrAll, &f), kDosPathNotFound);
  ASSERT_EQ(dos_to_host("C:\\TMP", &host), 0);  // absolute paths still work
  EXPECT_EQ(host, "/tmp");
  ASSERT_EQ(dos_chdir("C:\\"), 0);
  ASSERT_EQ(dos_get_cwd(2, &cwd), 0);
  EXPECT_EQ(cwd, "");
}
