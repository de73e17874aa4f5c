// Deep cataloguing from the shell, as a user runs it: korvil-batch --deep on
// FAT images holding sub-directories and archives, then korvil-find,
// korvil-export --deep / --images, korvil-image, korvil-dups and korvil-check
// on the catalogue and its companion, each as a real executable.
#include <gtest/gtest.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../deep/arc_make.h"
#include "../fatdrive/fat_image.h"
#include "cmd_run.h"
#include "catalog/cat_state.h"
#include "catalog/deep_db.h"
#include "catalog/deep_sha256.h"
#include "db/db.h"
#include "db/db_check.h"
#include "platform/dos_path.h"

namespace {

namespace fs = std::filesystem;

using Ran = cmd_test::CmdRun;

// Runs the catalogue tools as separate processes on a scratch directory made anew for each test,
// and judges them by exit status, output text and the files they leave. A test builds diskette
// images, lets korvil-batch fill the data directory, then has the other tools read it, so the
// batch run has to come first. Two places open the database inside the test process instead: the
// soundness check and the hand-made record. Both use process-wide drive and database state, so
// each maps D:, starts the database, shuts it down and resets the drives before the next tool
// runs.
class DeepCmdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kxXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    data_ = dir_ + "/data";
    fs::create_directory(data_);
  }
  void TearDown() override {
    // The error_code form keeps a failed removal from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Ran run(const std::string& cmd, const std::vector<std::string>& args) { return cmd_test::run_tool(dir_, cmd, args); }
  // A diskette image with a sub-directory tree, a zip holding an lzh, a
  // damaged zip and an archive kind that cannot be read.
  std::string make_disk(const std::string& name, const std::string& label) {
    const std::string img = dir_ + "/" + name;
    // 1440 KB is 1440 * 1024 = 1474560 bytes, the size that the image export and the hand-made
    // DeepImage use further down.
    fat_test::make_image(img, 1440, {"-n", label});
    // The parent is listed before its child, since mmd cannot make OLD inside a DOCS that does not
    // exist yet.
    fat_test::run({"mmd", "-i", img, "::/DOCS", "::/DOCS/OLD"});
    fat_test::put_file(img, dir_, "::/DOCS/OLD/LETTER.TXT", 700);
    fat_test::put_file(img, dir_, "::/README.TXT", 10);
    // Written before the zip, which reads it back as a member. The 64 bytes of TOOL.COM come back
    // as 00000064 in the find output.
    arc_test::write_all(dir_ + "/t.lzh", arc_test::lha_stored({{"TOOL.COM", std::string(64, 't')}}));
    arc_test::write_archive(dir_ + "/t.zip", "zip", nullptr,
                            {{"DOOM/DOOM.EXE", std::string(4000, 'd')}, {"UTILS.LZH", arc_test::read_all(dir_ + "/t.lzh")}});
    fat_test::run({"mcopy", "-i", img, dir_ + "/t.zip", "::/GAMES.ZIP"});
    // A zip local header signature with no usable header after it: enough to be taken for a zip,
    // then reported as damaged. A second make_disk call overwrites these scratch files, which is
    // harmless because each was already copied into its image.
    arc_test::write_all(dir_ + "/bad.zip", "PK\x03\x04 cut short");
    fat_test::run({"mcopy", "-i", img, dir_ + "/bad.zip", "::/DOCS/BAD.ZIP"});
    // The two leading bytes are the ARJ header mark, so the file is recognised by kind although
    // its contents are not unpacked.
    arc_test::write_all(dir_ + "/old.arj", "\x60\xEA not read");
    fat_test::run({"mcopy", "-i", img, dir_ + "/old.arj", "::/DOCS/OLD.ARJ"});
    return img;
  }
  // EXPECT is used because ASSERT needs a function returning void; on failure the test goes on
  // with whatever hex holds. The file is hashed at the moment of the call, so call it before
  // changing an image whose catalogued hash is wanted.
  std::string sha(const std::string& path) {
    std::string hex, why;
    uint64_t size = 0;
    EXPECT_TRUE(sha256_host_file(path, &hex, &size, &why)) << why;
    return hex;
  }
  // Checks one database by its base name, in this process. An ASSERT here leaves only this helper,
  // and the calling test continues. No tool may be using the files meanwhile.
  void expect_sound(const std::string& name) {
    dos_reset_drives();
    ASSERT_EQ(dos_map_drive('D', data_), 0);
    ASSERT_EQ(db_init(22, 512), 1);
    DbCheckReport report;
    EXPECT_EQ(db_check(("D:\\" + name).c_str(), &report), 0) << db_check_format(report);
    db_shutdown();
    dos_reset_drives();
  }
  std::string dir_, data_;
};

// The steps share one catalogue and one image, and their order matters: searches and exports need
// the image as catalogued, then it is altered, and last deleted.
TEST_F(DeepCmdsTest, BatchDeepThenFindExportImageAndCheck) {
  SKIP_WITHOUT_FAT_TOOLS();
  const std::string img = make_disk("games.img", "GAMES");
  const Ran batch = run("korvil-batch", {"--deep", "--data", data_, img});
  // The damaged archive is told by name and the reading goes on: exit 1.
  EXPECT_EQ(batch.status, 1) << batch.err;
  EXPECT_NE(batch.err.find("\\DOCS\\BAD.ZIP: damaged"), std::string::npos) << batch.err;
  EXPECT_NE(batch.err.find("\\DOCS\\OLD.ARJ: an archive of a kind that cannot be read"), std::string::npos);
  EXPECT_NE(batch.out.find("disk 1 tray 1"), std::string::npos) << batch.out;
  EXPECT_NE(batch.out.find("deep entries"), std::string::npos) << batch.out;
  // The companion file comes from --deep; the --detail run in the next test must not create it.
  EXPECT_TRUE(fs::exists(data_ + "/KORVILX.DB"));

  // Deep hits show their path inside the diskette; a root file its name.
  Ran find = run("korvil-find", {"*.COM", "--data", data_});
  EXPECT_EQ(find.status, 0) << find.err;
  // The path joins nested archives with colons: the zip in the root, the lzh inside it, then the
  // member.
  EXPECT_EQ(find.out, "1\t1\t\\GAMES.ZIP:UTILS.LZH:TOOL.COM\t00000064\t01/03/91\t12:30 pm\t\tGAMES\t03/14/15\n");
  find = run("korvil-find", {"LETTER.TXT", "--data", data_});
  // Cuts the line at the first tab followed by 0, where the zero-padded size begins, so only disk,
  // tray and path are compared.
  EXPECT_EQ(find.out.substr(0, find.out.find("\t0")), "1\t1\t\\DOCS\\OLD\\LETTER.TXT");
  find = run("korvil-find", {"README.*", "--data", data_});
  // 18 characters: 4 for disk and tray with their tabs, 10 for the name, 1 tab and 3 leading zeros
  // of the size.
  EXPECT_EQ(find.out.substr(0, 18), "1\t1\tREADME.TXT\t000") << find.out;

  const Ran deep = run("korvil-export", {"--deep", "--data", data_});
  ASSERT_EQ(deep.status, 0) << deep.err;
  // Lines end in CR LF, so cutting at the LF leaves the CR in the expected text.
  EXPECT_EQ(deep.out.substr(0, deep.out.find('\n')),
            "disk,tray,path,name,type,size,date,time,attributes,compressed_size,note\r");
  // The member keeps its own forward slash after the colon, while the name column has just the
  // last part.
  EXPECT_NE(deep.out.find("1,1,\\GAMES.ZIP:DOOM/DOOM.EXE,DOOM.EXE,File,00004000,"), std::string::npos) << deep.out;
  EXPECT_NE(deep.out.find("1,1,\\DOCS\\BAD.ZIP,BAD.ZIP,File,"), std::string::npos);
  // The leading comma and closing CR pin the text to the note, the last column.
  EXPECT_NE(deep.out.find(",archive damaged\r"), std::string::npos);
  EXPECT_NE(deep.out.find(",archive kind not readable\r"), std::string::npos);
  EXPECT_NE(deep.out.find("1,1,\\DOCS\\OLD,OLD,Directory,<DIR>,"), std::string::npos);

  const Ran images = run("korvil-export", {"--images", "--format", "json", "--data", data_});
  ASSERT_EQ(images.status, 0) << images.err;
  // Comparing the whole output also proves that exactly one image is recorded. The path is
  // canonical, which matters where /tmp is a symbolic link.
  EXPECT_EQ(images.out, "{\"disk\":\"1\",\"tray\":\"1\",\"path\":\"" + fs::canonical(img).string() +
                            "\",\"size\":\"1474560\",\"sha256\":\"" + sha(img) + "\"}\n");

  // The image is found again, and refused once gone or changed.
  Ran image = run("korvil-image", {"1", "1", "--data", data_});
  EXPECT_EQ(image.status, 0) << image.err;
  EXPECT_EQ(image.out, fs::canonical(img).string() + "\n");
  image = run("korvil-image", {"2", "1", "--data", data_});
  EXPECT_EQ(image.status, 1);
  EXPECT_NE(image.err.find("disk 2 tray 1 has no image recorded"), std::string::npos) << image.err;
  // The new file goes into space within the image, so its length stays the same and a size
  // comparison alone would not notice the change.
  fat_test::put_file(img, dir_, "::/NEW.TXT", 5);
  image = run("korvil-image", {"1", "1", "--data", data_});
  EXPECT_EQ(image.status, 1);
  EXPECT_NE(image.err.find("has changed since it was catalogued"), std::string::npos) << image.err;
  fs::remove(img);
  image = run("korvil-image", {"1", "1", "--data", data_});
  EXPECT_EQ(image.status, 1);
  EXPECT_NE(image.err.find("is gone"), std::string::npos) << image.err;
  // A missing tray argument is a usage error, status 2, as opposed to 1 for an image that cannot
  // be given.
  EXPECT_EQ(run("korvil-image", {"1", "--data", data_}).status, 2);

  // Takes the database base name rather than --data. The deleted image does not matter to it: the
  // status is still 0.
  const Ran check = run("korvil-check", {data_ + "/korvil"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("the deep catalogue beside it"), std::string::npos);
  EXPECT_NE(check.out.find("index Xdex2"), std::string::npos);
  expect_sound("korvil");
  expect_sound("korvilx");
}

// Without a companion the commands work as before; --deep and --images give
// their header only.
TEST_F(DeepCmdsTest, CatalogueWithoutCompanion) {
  SKIP_WITHOUT_FAT_TOOLS();
  const std::string img = make_disk("plain.img", "PLAIN");
  // The same disk that makes --deep end with 1 ends with 0 here, because the damaged zip is
  // catalogued as a plain file.
  ASSERT_EQ(run("korvil-batch", {"--detail", "--data", data_, img}).status, 0);
  EXPECT_FALSE(fs::exists(data_ + "/KORVILX.DB"));
  // The one .COM file lies inside the nested archives, so without deep records nothing matches and
  // the status is 1.
  EXPECT_EQ(run("korvil-find", {"*.COM", "--data", data_}).status, 1);
  EXPECT_EQ(run("korvil-find", {"README.TXT", "--data", data_}).status, 0);
  const Ran images = run("korvil-export", {"--images", "--data", data_});
  EXPECT_EQ(images.status, 0);
  EXPECT_EQ(images.out, "disk,tray,path,size,sha256\r\n");
  EXPECT_EQ(run("korvil-image", {"1", "1", "--data", data_}).status, 1);
  const Ran check = run("korvil-check", {data_ + "/korvil"});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out.find("deep catalogue"), std::string::npos);
  // The two export kinds exclude each other.
  EXPECT_EQ(run("korvil-export", {"--deep", "--images", "--data", data_}).status, 2);
}

// Diskettes catalogued from the same image are named by korvil-dups.
TEST_F(DeepCmdsTest, DupsFindsIdenticalImages) {
  SKIP_WITHOUT_FAT_TOOLS();
  const std::string a = make_disk("a.img", "ONE");
  const std::string b = make_disk("b.img", "TWO");
  // Status 1 is expected, as both disks carry the damaged zip. Their different labels make the two
  // images differ.
  ASSERT_EQ(run("korvil-batch", {"--deep", "--data", data_, a, b}).status, 1);
  // A third diskette from a copy of the first image, entered by hand.
  fs::copy_file(a, dir_ + "/copy.img");
  dos_reset_drives();
  ASSERT_EQ(dos_map_drive('D', data_), 0);
  // Set before deep_base_name is called below, which takes no argument to tell it where the data
  // is.
  cat_set_data_path("D:");
  ASSERT_EQ(db_init(22, 512), 1);
  DeepDb d;
  ASSERT_EQ(deep_open(deep_base_name(), kDeepWrite, &d), 1);
  // A byte-for-byte copy has the hash of the first image, so sha(a) serves for both.
  DeepImage copy{dir_ + "/copy.img", 1474560, sha(a)};
  ASSERT_EQ(deep_store(&d, "9", "2", {}, &copy), 0);
  // The companion is closed before the database is shut down, and both before korvil-dups opens
  // the files in its own process.
  ASSERT_EQ(deep_close(&d), 0);
  db_shutdown();
  dos_reset_drives();

  const Ran dups = run("korvil-dups", {"--data", data_});
  EXPECT_EQ(dups.status, 0) << dups.err;
  // The position is kept so that the searches below start at this heading and cannot match the
  // same text earlier in the report.
  const size_t at = dups.out.find("Diskettes from identical images:\n  SHA-256 " + sha(a) + ":\n");
  ASSERT_NE(at, std::string::npos) << dups.out;
  EXPECT_NE(dups.out.find("    disk 1 tray 1 (" + fs::canonical(a).string() + ")\n", at), std::string::npos);
  // This path appears just as it was stored by hand, whereas the one recorded by korvil-batch is
  // canonical.
  EXPECT_NE(dups.out.find("    disk 9 tray 2 (" + dir_ + "/copy.img)\n", at), std::string::npos);
  // The second image has no twin, so its hash must not appear anywhere in the report.
  EXPECT_EQ(dups.out.find(sha(b)), std::string::npos);

  // Disk 9 has companion records but no catalogue entry: korvil-check says so.
  const Ran check = run("korvil-check", {data_ + "/korvil"});
  EXPECT_EQ(check.status, 1) << check.out;
  EXPECT_NE(check.out.find("the deep catalogue holds records of 1 diskette(s) the catalogue does not have: disk 9 tray 2\n"),
            std::string::npos)
      << check.out;
}

}  // namespace
