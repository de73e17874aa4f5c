// The catalogue commands run as a user runs them: real executables on a
// catalogue in a temporary Linux directory, their output and exit status
// checked, the catalogue checked sound afterwards.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <thread>
#include <random>
#include <map>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../fatdrive/fat_image.h"
#include "cmd_run.h"
#include "catalog/cat_schema.h"
#include "catalog/cat_state.h"
#include "db/db.h"
#include "db/db_check.h"
#include "flows/cat_fields.h"
#include "platform/dos_match.h"
#include "platform/dos_path.h"

namespace {

namespace fs = std::filesystem;

using cmd_test::CmdRun;

class CmdsTest : public ::testing::Test {
 protected:
  // The order matters: old drive mappings go first, then D: is mapped, and only then is the data
  // path set to it and the engine started.
  void SetUp() override {
    // An 8.3 name: korvil.ini holds DOS names, and the alias of a long name
    // depends on its neighbours, which other tests running at once change.
    char tmpl[] = "/tmp/kcXXXXXX";
    // mkdtemp writes the final name into its argument, so the template has to be a writable array
    // and is copied to dir_ afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ + "/Catalogue Dir");  // a long name with a blank
    data_ = dir_ + "/Catalogue Dir";
    dos_reset_drives();
    ASSERT_EQ(dos_map_drive('D', data_), 0);
    cat_set_data_path("D:");
    ASSERT_EQ(db_init(22, 512), 1);
  }
  void TearDown() override {
    // Only a test that ended early or never closed its catalogue still has it open here. It is
    // closed before the engine shuts down and before its files are removed.
    if (db_) db_close(db_);
    db_shutdown();
    dos_reset_drives();
    // With an error code remove_all does not throw, so a leftover file cannot abort the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The catalogue made through the engine, open in db_ until closed.
  void make_catalogue() {
    db_ = db_create(db_base_name, 0, cat_field_names);
    ASSERT_NE(db_, nullptr);
    // The indexes are created while the catalogue is empty, before any record is added.
    for (const CatIndexDef& def : cat_index_defs) ASSERT_EQ(idx_create(db_, def.name, def.fields), 1);
  }
  void close_catalogue() {
    ASSERT_EQ(db_close(db_), 1);
    db_ = nullptr;
  }
  // Takes the field's size from its array type; longer text is cut to N - 1 characters and always
  // terminated.
  template <size_t N>
  static void set(char (&f)[N], const char* v) {
    std::snprintf(f, N, "%s", v);
  }
  void disk(const char* no, const char* tray, const char* title, const char* volume = "VOL",
            const char* comment = "") {
    // The field buffers are shared by all records, so without clearing them a disk would carry the
    // file name and size of the file added before it.
    cat_clear_fields();
    set(cat_fields.diskno, no);
    set(cat_fields.disktray, tray);
    set(cat_fields.disktitle, title);
    set(cat_fields.volumeid, volume);
    set(cat_fields.comment1, comment);
    set(cat_fields.header, "H");
    set(cat_fields.rec_type, "D");
    ASSERT_EQ(db_add(db_, nullptr, cat_field_table), 1);
  }
  // Adds a file entry, record type R, that belongs to the disk with the same number and tray. The
  // defaults make two files of one name equal in size, date and time, so a test changes only what
  // should differ.
  void file(const char* no, const char* tray, const char* name, const char* size = "00000100",
            const char* date = "01/03/91", const char* time = "12:30 pm") {
    cat_clear_fields();
    set(cat_fields.diskno, no);
    set(cat_fields.disktray, tray);
    set(cat_fields.filename, name);
    set(cat_fields.type, "File");
    set(cat_fields.size, size);
    set(cat_fields.date, date);
    set(cat_fields.time, time);
    set(cat_fields.rec_type, "R");
    ASSERT_EQ(db_add(db_, nullptr, cat_field_table), 1);
  }

  // Runs a command of the build with arguments; cwd is the temporary dir.
  // Standard output is read, or goes to out_to when given.
  CmdRun run(const std::string& cmd, const std::vector<std::string>& args, const std::string& out_to = "") {
    return cmd_test::run_tool(dir_, cmd, args, out_to);
  }
  std::string write(const std::string& name, const std::string& text) {
    const std::string p = dir_ + "/" + name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // Python's reading of a file, as JSON text.
  std::string python(const std::string& code, const std::string& file) {
    const std::string script = write("read.py", code);
    const std::string cmd = "python3 " + fat_test::quote(script) + " " + fat_test::quote(file);
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << cmd;
    return out;
  }
  // The disk and tray of every header record of the catalogue, as stored.
  std::multiset<std::string> header_pairs() {
    std::multiset<std::string> out;
    DbHandle* db = db_open(db_base_name);
    EXPECT_NE(db, nullptr);
    if (!db) return out;
    CatalogHandles h{};
    EXPECT_EQ(cat_lookup_indexes(db, &h), nullptr);
    for (int r = idx_first(db, h.idex1); r == 1; r = idx_next(db, h.idex1)) {
      EXPECT_EQ(cat_read_record(db, h.idex1, &cat_fields, nullptr), 1);
      if (cat_fields.header[0]) out.insert(std::string(cat_fields.diskno) + "/" + cat_fields.disktray);
    }
    EXPECT_EQ(db_close(db), 1);
    return out;
  }
  // Makes the record of file record `name` unreadable: its length word
  // (17 bytes before the name: the length word, disk and tray with their
  // ends and 11 empty fields) becomes that of no record.
  void damage_file_record(const std::string& name) {
    const std::string path = data_ + "/KORVIL.DB";
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    const size_t at = bytes.find(std::string(1, '\0') + name + '\0');
    ASSERT_NE(at, std::string::npos);
    f.seekp(static_cast<std::streamoff>(at + 1 - 17));
    f.write("\x00\x80", 2);
  }
  // Diskette images of 150 files each under distinct volume labels (151
  // entries with the label), in dir_/imgs: the work of a detail batch.
  std::vector<std::string> detail_images(int count) {
    const std::string base = dir_ + "/base.img", files = dir_ + "/files";
    fat_test::make_image(base, 1440, {"-n", "BASE"});
    fs::create_directories(files);
    std::vector<std::string> cmd = {"mcopy", "-m", "-i", base};
    for (int i = 0; i < 150; ++i) {
      cmd.push_back(files + "/F" + std::to_string(1000 + i) + ".TXT");
      std::ofstream(cmd.back()) << i;
    }
    cmd.push_back("::/");
    fat_test::run(cmd);
    fs::create_directories(dir_ + "/imgs");
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
      out.push_back(dir_ + "/imgs/d" + std::to_string(100 + i) + ".img");
      fs::copy_file(base, out.back());
      fat_test::run({"mlabel", "-i", out.back(), "::DISK" + std::to_string(100 + i)});
    }
    return out;
  }
  // Every diskette of the catalogue whole or absent: a detail header has
  // exactly `entries` file records, no file record is without its header.
  // Empty when it holds; else what is wrong. *disks counts the diskettes.
  std::string whole_or_absent(size_t entries, int* disks) {
    std::map<std::string, std::pair<int, size_t>> by_disk;  // header records, file records
    DbHandle* db = db_open(db_base_name);
    if (!db) return "the catalogue does not open: " + std::string(db_error_text(db_errno));
    CatalogHandles h{};
    if (cat_lookup_indexes(db, &h)) return "an index is missing";
    for (int r = idx_first(db, h.idex1a); r == 1; r = idx_next(db, h.idex1a)) {
      if (cat_read_record(db, h.idex1a, &cat_fields, nullptr) != 1) return "a record cannot be read";
      auto& d = by_disk[std::string(cat_fields.diskno) + "/" + cat_fields.disktray];
      if (cat_fields.header[0]) ++d.first;
      else ++d.second;
    }
    db_close(db);
    std::string out;
    *disks = 0;
    for (const auto& [disk, n] : by_disk) {
      *disks += n.first;
      if (n.first != 1 || n.second != entries)
        out += "disk " + disk + ": " + std::to_string(n.first) + " header(s), " + std::to_string(n.second) +
               " file records\n";
    }
    DbCheckReport report;
    if (db_check(db_base_name, &report) != 0) out += db_check_format(report);
    return out;
  }
  void expect_sound() {
    DbCheckReport report;
    EXPECT_EQ(db_check(db_base_name, &report), 0) << db_check_format(report);
  }

  std::string dir_, data_;
  DbHandle* db_ = nullptr;
};

TEST_F(CmdsTest, ExportCsvReadsBackEqualAndJsonLinesAreValid) {
  make_catalogue();
  // Holds both a comma and quotes, so the CSV field must be quoted and its inner quotes doubled.
  disk("1", "1", "Games, \"best\" of");
  // The single byte 0x82 must come out as the two UTF-8 bytes C3 A9.
  disk("2", "1", "Caf\x82 tools");  // e acute in the catalogue's code page
  file("1", "1", "GAME.EXE");
  close_catalogue();

  const CmdRun csv = run("korvil-export", {"--data", data_});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out.substr(0, 24), "diskno,disktray,disktitl");
  EXPECT_NE(csv.out.find("\"Games, \"\"best\"\" of\""), std::string::npos) << csv.out;
  const std::string path = write("out.csv", csv.out);
  // Python's csv module reads back the header and one row of 27 fields a record.
  const std::string rows = python(
      "import csv, sys\n"
      "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
      "print(len(rows), set(len(r) for r in rows))\n"
      "for r in rows[1:]: print(r[0], r[2], r[13], r[26])\n",
      path);
  // Four rows are the header and three records, and the set with one member shows that each has 27
  // fields. Disks have no file name, hence the two blanks before their D.
  EXPECT_EQ(rows,
            "4 {27}\n"
            "1 Games, \"best\" of  D\n"
            "2 Caf\xC3\xA9 tools  D\n"
            "1  GAME.EXE R\n");

  const CmdRun json = run("korvil-export", {"--format", "json", "--order", "Idex4", "--data", data_});
  ASSERT_EQ(json.status, 0) << json.err;
  const std::string lines = python(
      "import json, sys\n"
      "for line in open(sys.argv[1], encoding='utf-8'):\n"
      "  r = json.loads(line); print(len(r), r['diskno'], repr(r['filename']))\n",
      write("out.json", json.out));
  // Idex4 order: the disks' empty file names first.
  EXPECT_EQ(lines, "27 1 ''\n27 2 ''\n27 1 'GAME.EXE'\n");

  const CmdRun bad = run("korvil-export", {"--order", "Idex9", "--data", data_});
  // An unknown index is an error with status 2, as opposed to status 1 for a search without hits.
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("no index 'Idex9'"), std::string::npos) << bad.err;
  expect_sound();
}

TEST_F(CmdsTest, FindByPatternAgreesWithAFullScan) {
  make_catalogue();
  disk("1", "1", "First", "ONE");
  disk("2", "3", "Second", "TWO");
  const char* names[] = {"GAME.EXE", "GAMES.DOC", "GAMMA.EXE", "GO.EXE", "README.TXT", "AGAME.EXE", "G1ME.BAT"};
  bool second = false;
  for (const char* name : names) {
    // The files alternate between the diskettes: GAME.EXE goes to disk 1 tray 1, GAMES.DOC to disk
    // 2 tray 3, and so on.
    file(second ? "2" : "1", second ? "3" : "1", name);
    second = !second;
  }
  close_catalogue();

  struct Case {
    const char* pattern;
    std::set<std::string> expected;
  };
  const Case cases[] = {
      {"GAM*", {"GAME.EXE", "GAMES.DOC", "GAMMA.EXE"}},
      {"ga*.exe", {"GAME.EXE", "GAMMA.EXE"}},
      {"G?ME.*", {"GAME.EXE", "G1ME.BAT"}},
      {"*.EXE", {"GAME.EXE", "GAMMA.EXE", "GO.EXE", "AGAME.EXE"}},
      {"README.TXT", {"README.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // What a full scan finds, by the same wildcard rule.
    std::set<std::string> scanned;
    std::string pat = c.pattern;
    // toupper is defined only for unsigned char values and EOF, so a negative char has to be cast
    // first.
    for (char& ch : pat) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // A pattern without a dot stands for any extension, so GAM* is scanned as GAM*.* and also
    // finds GAMES.DOC.
    if (pat.find('.') == std::string::npos) pat += ".*";
    for (const char* name : names)
      if (dos_name_matches(pat, name)) scanned.insert(name);
    // Checks the table itself against the wildcard rule, so a wrong expectation is not mistaken
    // for a fault of the command.
    EXPECT_EQ(scanned, c.expected);
    const CmdRun r = run("korvil-find", {c.pattern, "--data", data_});
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> found;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> cols;
      std::istringstream cs(line);
      for (std::string col; std::getline(cs, col, '\t');) cols.push_back(col);
      // The columns are separated by tabs. The count is asserted before indexing, as a short line
      // would otherwise be read past its end.
      ASSERT_GE(cols.size(), 8u) << line;
      found.insert(cols[2]);
      // Each hit names its diskette's title and volume label.
      EXPECT_EQ(cols[6], cols[0] == "1" ? "First" : "Second") << line;
    }
    EXPECT_EQ(found, c.expected);
  }
  const CmdRun none = run("korvil-find", {"NOTHERE.*", "--data", data_});
  // No hit gives status 1 and no output, while errors give 2, so a script can tell them apart.
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  // The title search matches inside the text and ignores case: ECON is found in Second.
  const CmdRun title = run("korvil-find", {"ECON", "--field", "title", "--data", data_});
  EXPECT_EQ(title.status, 0);
  EXPECT_EQ(title.out.substr(0, 4), "2\t3\t");
}

TEST_F(CmdsTest, DupsListsSharedFilesAndIdenticalDiskettes) {
  make_catalogue();
  disk("1", "1", "A");
  file("1", "1", "SAME.EXE");
  file("1", "1", "OTHER.TXT");
  disk("2", "1", "B");
  file("2", "1", "SAME.EXE");
  file("2", "1", "OTHER.TXT");
  disk("3", "1", "C");
  file("3", "1", "SAME.EXE", "00000999");  // same name, another size: not a duplicate of the others
  close_catalogue();
  const CmdRun r = run("korvil-dups", {"--data", data_});
  EXPECT_EQ(r.status, 0) << r.err;
  // Groups come in name order, not in the order of adding. Disk 3 is absent because its only file
  // differs in size, and disks 1 and 2 appear again below since all their files agree.
  EXPECT_EQ(r.out,
            "OTHER.TXT  00000100  01/03/91  12:30 pm\n"
            "    disk 1 tray 1\n"
            "    disk 2 tray 1\n"
            "SAME.EXE  00000100  01/03/91  12:30 pm\n"
            "    disk 1 tray 1\n"
            "    disk 2 tray 1\n"
            "\n"
            "Diskettes with the same files:\n"
            "  2 files:  disk 1 tray 1  disk 2 tray 1\n");
}

// Records of catalogues written before the twelve-hour clock hold noon and
// midnight as 00:MM: the commands read them as 12:MM, so the same file
// stamped both ways is one file.
TEST_F(CmdsTest, NoonAndMidnightOfOlderRecordsReadAsTwelve) {
  make_catalogue();
  disk("1", "1", "A");
  file("1", "1", "NOON.TXT", "00000100", "01/03/91", "00:30 pm");
  file("1", "1", "MIDNIGHT.TXT", "00000100", "01/03/91", "00:00 am");
  disk("2", "1", "B");
  file("2", "1", "NOON.TXT", "00000100", "01/03/91", "12:30 pm");
  close_catalogue();
  const CmdRun csv = run("korvil-export", {"--order", "Idex4", "--data", data_});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_NE(csv.out.find("MIDNIGHT.TXT,File,01/03/91,12:00 am,"), std::string::npos) << csv.out;
  EXPECT_EQ(csv.out.find("00:"), std::string::npos) << csv.out;
  const CmdRun dups = run("korvil-dups", {"--data", data_});
  EXPECT_EQ(dups.status, 0) << dups.err;
  const std::string noon = "NOON.TXT  00000100  01/03/91  12:30 pm\n    disk 1 tray 1\n    disk 2 tray 1\n";
  EXPECT_EQ(dups.out.substr(0, noon.size()), noon);
}

TEST_F(CmdsTest, BatchCataloguesAFolderSkippingDuplicatesAndDamagedImages) {
  SKIP_WITHOUT_FAT_TOOLS();
  const std::string images = dir_ + "/images";
  fs::create_directories(images + "/more");
  fat_test::make_image(images + "/a.img", 1440, {"-n", "GAMES1"});
  fat_test::put_file(images + "/a.img", dir_, "::/GAME.EXE", 1000);
  fat_test::put_file(images + "/a.img", dir_, "::/README.TXT", 10);
  // The copy differs only in its file name, so it has to be recognised by its contents.
  fs::copy_file(images + "/a.img", images + "/b-copy.img");  // the same diskette again
  fat_test::make_image(images + "/more/c.ima", 360);
  fat_test::put_file(images + "/more/c.ima", dir_, "::/ONE.DOC", 5);
  write("images/d-bad.img", std::string(4096, 'x'));
  write("images/notes.txt", "not an image");
  ASSERT_EQ(fs::create_directory(data_ + "/new"), true);

  const CmdRun r = run("korvil-batch", {"--detail", "--tray", "4", "--data", data_ + "/new", images});
  // One unreadable image sets the status to 1 but does not stop the run, as the lines checked
  // below show.
  EXPECT_EQ(r.status, 1) << r.err;  // one image could not be read
  EXPECT_NE(r.out.find("a.img: disk 1 tray 4, volume GAMES1, 2 files"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("b-copy.img: already catalogued (volume GAMES1), skipped"), std::string::npos) << r.out;
  // The skipped copy used up no number, so this image, found in a subfolder, becomes disk 2. It
  // was made without a label.
  EXPECT_NE(r.out.find("c.ima: disk 2 tray 4, volume NO LABEL, 1 files"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("d-bad.img: holds no FAT file system\n"), std::string::npos) << r.err;
  // A file without an image extension is passed over without a word, unlike the damaged image,
  // which is reported.
  EXPECT_EQ(r.out.find("notes.txt"), std::string::npos);

  // A second run finds both diskettes catalogued and numbers from 3 on.
  fat_test::make_image(images + "/e.img", 720, {"-n", "NEWONE"});
  // Images can be named one by one instead of by folder, and without --tray the tray is 1.
  const CmdRun again = run("korvil-batch", {"--data", data_ + "/new", images + "/a.img", images + "/e.img"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("a.img: already catalogued"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("e.img: disk 3 tray 1, volume NEWONE"), std::string::npos) << again.out;

  // A folder without images catalogues nothing and says so.
  fs::create_directory(dir_ + "/no images");
  const CmdRun none = run("korvil-batch", {"--data", data_ + "/new", dir_ + "/no images"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("/no images: no diskette images (.img, .ima, .dsk, .vfd, .flp) below it"), std::string::npos)
      << none.err;

  const CmdRun exported = run("korvil-export", {"--data", data_ + "/new"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  // Disk 1 (detail) with its volume label entry and two files, disk 2 with
  // its one file, disk 3 (summary): 7 records and the header line.
  EXPECT_EQ(std::count(exported.out.begin(), exported.out.end(), '\n'), 8) << exported.out;
  EXPECT_NE(exported.out.find(",a.img,"), std::string::npos);  // the label comment
  // db_check takes a DOS path, so the subfolder needs a drive of its own in this process.
  dos_map_drive('N', data_ + "/new");
  DbCheckReport report;
  EXPECT_EQ(db_check("N:\\korvil", &report), 0) << db_check_format(report);
}

// Text given on the command line is UTF-8, the catalogue's code page 437:
// korvil-batch stores é as 0x82 and korvil-find finds it so; a character
// code page 437 lacks is refused before anything is done.
TEST_F(CmdsTest, CommandLineTextIsTakenIntoTheCataloguesCodePage) {
  SKIP_WITHOUT_FAT_TOOLS();
  fat_test::make_image(dir_ + "/a.img", 360, {"-n", "CAFE"});
  const CmdRun refused = run("korvil-batch", {"--title", "Caf\xC3\xA9 \xE2\x82\xAC", "--data", data_, dir_ + "/a.img"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("--title holds a character the catalogue's code page 437 does not have"), std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(data_ + "/KORVIL.DB"));
  const CmdRun r =
      run("korvil-batch", {"--title", "Caf\xC3\xA9 \xC2\xBD", "--category", "M\xC3\xBCsli", "--data", data_, dir_ + "/a.img"});
  ASSERT_EQ(r.status, 0) << r.err;
  DbHandle* db = db_open(db_base_name);
  ASSERT_NE(db, nullptr);
  IndexHandle* idx = idx_lookup(db, "Idex1");
  ASSERT_EQ(idx_first(db, idx), 1);
  ASSERT_EQ(cat_read_record(db, idx, &cat_fields, nullptr), 1);
  EXPECT_STREQ(cat_fields.disktitle, "Caf\x82 \xAB");
  EXPECT_STREQ(cat_fields.disk_cat, "M\x81sli");
  db_close(db);
  const CmdRun found = run("korvil-find", {"caf\xC3\xA9", "--field", "title", "--data", data_});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_NE(found.out.find("Caf\xC3\xA9 \xC2\xBD"), std::string::npos) << found.out;
  const CmdRun lacking = run("korvil-find", {"\xE2\x82\xAC", "--field", "title", "--data", data_});
  EXPECT_EQ(lacking.status, 2);
  EXPECT_NE(lacking.err.find("code page 437"), std::string::npos) << lacking.err;
}

// The records korvil-export gives, each a map of field name to value (the
// values these tests store hold no commas or quotes).
std::vector<std::map<std::string, std::string>> csv_records(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(csv);
  for (std::string line; std::getline(lines, line);) {
    rows.emplace_back();
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) rows.back().push_back(cell);
    if (!line.empty() && line.back() == ',') rows.back().push_back("");
  }
  std::vector<std::map<std::string, std::string>> out;
  for (size_t r = 1; r < rows.size(); ++r) {
    out.emplace_back();
    for (size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c) out.back()[rows[0][c]] = rows[r][c];
  }
  return out;
}

// A 1.44 MB diskette of 512-byte clusters: GAME.EXE in clusters 2-7 (3000
// bytes), README.TXT in cluster 8.
void make_game_disk(const std::string& img, const std::string& scratch, const std::string& label) {
  fat_test::make_image(img, 1440, {"-n", label});
  fat_test::put_file(img, scratch, "::/GAME.EXE", 3000);
  fat_test::put_file(img, scratch, "::/README.TXT", 10);
}

// Damaged diskettes are catalogued in detail all the same; each damaged file
// is named with what is wrong with its chain, and the batch ends with 1. A
// cut copy of a diskette already catalogued is told as damaged first, then
// skipped as the duplicate it is.
TEST_F(CmdsTest, BatchNamesFilesWithDamagedChainsAndStillCataloguesTheirDiskette) {
  SKIP_WITHOUT_FAT_TOOLS();
  struct Damage {
    const char* label;
    uint32_t cluster, value;  // a FAT entry set (cluster 0: the image cut instead)
    std::vector<std::string> told;
  };
  const Damage cases[] = {
      {"LOOPS", 7, 2, {"GAME.EXE: its cluster chain loops"}},
      {"OUTSIDE", 4, 0xFF0, {"GAME.EXE: its cluster chain points outside the disk"}},
      {"PASTEND", 4, 3000, {"GAME.EXE: its cluster chain points outside the disk"}},
      {"FREE", 4, 0, {"GAME.EXE: its cluster chain runs into a free cluster"}},
      {"BAD", 4, 0xFF7, {"GAME.EXE: its cluster chain runs into a bad cluster"}},
      {"SHORT", 4, 0xFFF, {"GAME.EXE: its cluster chain is shorter than the file"}},
      {"CUT", 0, 0,
       {"GAME.EXE: its clusters run past the end of the image", "README.TXT: its clusters run past the end of the image"}},
  };
  fs::create_directory(dir_ + "/imgs");
  for (const Damage& d : cases) {
    const std::string img = dir_ + "/imgs/" + d.label + ".img";
    make_game_disk(img, dir_, d.label);
    std::vector<uint8_t> b = fat_test::read_bytes(img);
    ASSERT_EQ(fat_test::le16(b, fat_test::root_entry(b, "GAME    EXE") + 26), 2u);
    if (d.cluster) {
      fat_test::set_fat12(b, d.cluster, d.value);
    } else {
      // The image ends after GAME.EXE's fourth cluster.
      b.resize(fat_test::layout_of(b).data_offset + 4 * 512);
    }
    fat_test::write_bytes(img, b);
  }
  const CmdRun r = run("korvil-batch", {"--detail", "--data", data_, dir_ + "/imgs"});
  EXPECT_EQ(r.status, 1) << r.err;
  std::map<std::string, std::string> told;  // by image, in the batch's name order
  for (const Damage& d : cases) {
    const std::string img = dir_ + "/imgs/" + d.label + ".img";
    for (const std::string& t : d.told) told[img] += "korvil-batch: " + img + ": damaged file " + t + "\n";
    EXPECT_NE(r.out.find(img + ": disk "), std::string::npos) << d.label << "\n" << r.out;
  }
  std::string all_told;
  for (const auto& [img, lines] : told) all_told += lines;
  EXPECT_EQ(r.err, all_told);
  const CmdRun exported = run("korvil-export", {"--data", data_});
  ASSERT_EQ(exported.status, 0) << exported.err;
  // Each diskette: its header, the label entry and both files.
  EXPECT_EQ(csv_records(exported.out).size(), 4 * std::size(cases)) << exported.out;

  // A sound diskette, then a cut copy of it.
  make_game_disk(dir_ + "/whole.img", dir_, "WHOLE");
  std::vector<uint8_t> b = fat_test::read_bytes(dir_ + "/whole.img");
  b.resize(fat_test::layout_of(b).data_offset + 6 * 512);  // GAME.EXE whole
  fat_test::write_bytes(dir_ + "/cut.img", b);
  const CmdRun whole = run("korvil-batch", {"--data", data_, dir_ + "/whole.img", dir_ + "/cut.img"});
  EXPECT_EQ(whole.status, 1);
  EXPECT_EQ(whole.err, "korvil-batch: " + dir_ + "/cut.img: damaged file README.TXT: its clusters run past the end of "
                       "the image\n");
  EXPECT_NE(whole.out.find("whole.img: disk "), std::string::npos) << whole.out;
  EXPECT_NE(whole.out.find("cut.img: already catalogued (volume WHOLE), skipped"), std::string::npos) << whole.out;
  expect_sound();
}

// The first volume-label entry of the root is the label, as DOS takes it; a
// second one is not listed at all.
TEST_F(CmdsTest, BatchTakesTheFirstLabelEntryOfTheRoot) {
  SKIP_WITHOUT_FAT_TOOLS();
  const std::string img = dir_ + "/two.img";
  make_game_disk(img, dir_, "FIRST");
  std::vector<uint8_t> b = fat_test::read_bytes(img);
  const size_t label = fat_test::root_entry(b, "FIRST      ");
  // The second label goes into the first free entry, after the files.
  size_t free_entry = label;
  while (b[free_entry] != 0) free_entry += 32;
  std::copy(b.begin() + static_cast<std::ptrdiff_t>(label), b.begin() + static_cast<std::ptrdiff_t>(label + 32),
            b.begin() + static_cast<std::ptrdiff_t>(free_entry));
  std::memcpy(&b[free_entry], "SECOND     ", 11);
  fat_test::write_bytes(img, b);
  ASSERT_NE(fat_test::run({"mdir", "-i", img, "::/"}).find("FIRST"), std::string::npos);

  const CmdRun r = run("korvil-batch", {"--detail", "--data", data_, img});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("volume FIRST, 2 files"), std::string::npos) << r.out;
  const CmdRun exported = run("korvil-export", {"--data", data_});
  std::vector<std::string> labels;
  for (const auto& rec : csv_records(exported.out))
    if (rec.at("type") == "Volume ID" || !rec.at("header").empty()) labels.push_back(rec.at("volumeid") + rec.at("filename"));
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::string>{"FIRST", "FIRST"})) << exported.out;
}

// Free space on volumes of more than 65535 clusters is the free clusters
// times the cluster size, exactly as mdir counts it; past 4,294,967,295
// bytes the catalogue holds that figure.
TEST_F(CmdsTest, BatchStoresTheFreeSpaceOfLargeVolumesExactly) {
  SKIP_WITHOUT_FAT_TOOLS();
  struct Volume {
    const char* label;
    int kb;
    std::vector<std::string> options;
  };
  const Volume volumes[] = {
      {"FAT32", 40000, {"-F", "32", "-s", "1"}},  // 80,000 clusters of 512 bytes
      {"HUGE", 5 * 1024 * 1024, {"-F", "32"}},    // 5 GB, nearly all free (a sparse file)
  };
  for (const Volume& v : volumes) {
    SCOPED_TRACE(v.label);
    const std::string img = dir_ + "/" + v.label + ".img";
    std::vector<std::string> options = v.options;
    options.insert(options.end(), {"-n", v.label});
    fat_test::make_image(img, v.kb, options);
    fat_test::put_file(img, dir_, "::/TOP.TXT", 1000);
    const uint64_t free = fat_test::mdir_free_bytes(img);
    // DOS's figures for the first count in 1024-byte clusters.
    if (v.kb == 40000) {
      ASSERT_NE(free % 1024, 0u);
    }
    const CmdRun r = run("korvil-batch", {"--data", data_, img});
    EXPECT_EQ(r.status, 0) << r.err;
    const CmdRun exported = run("korvil-export", {"--data", data_});
    std::string avail;
    for (const auto& rec : csv_records(exported.out))
      if (rec.at("volumeid") == v.label) avail = rec.at("avail");
    EXPECT_EQ(avail, std::to_string(std::min<uint64_t>(free, 4294967295u))) << free;
    fs::remove(img);
  }
}

TEST_F(CmdsTest, BatchNumbersStayBelow1000AndNeverTakeADiskAndTrayInUse) {
  SKIP_WITHOUT_FAT_TOOLS();
  make_catalogue();
  disk("1", "1", "Old one");
  disk("03", "1", "Old three");  // disk 3, written with a leading zero
  disk("998", "2", "Other tray");
  close_catalogue();
  for (const char* n : {"a", "b", "c", "d", "e"}) {
    std::string label = n;
    label[0] = static_cast<char>(std::toupper(label[0]));
    fat_test::make_image(dir_ + "/" + n + ".img", 360, {"-n", "VOL" + label});
  }
  // One run after the other on the same catalogue: what each says it
  // stored (standard output) and why a number was passed over (standard
  // error); then the pairs stored.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> out, err;
  } runs[] = {
      {{"--disk", "1", "a.img"}, {"a.img: disk 2 tray 1,"}, {"a.img: disk 1 tray 1 is catalogued already; stored as disk 2 instead"}},
      {{"--disk", "998", "b.img", "c.img", "d.img"},
       {"b.img: disk 998 tray 1,", "c.img: disk 999 tray 1,", "d.img: disk 4 tray 1,"},
       {"d.img: disk numbers end at 999; stored as disk 4 instead"}},
      {{"e.img"}, {"e.img: disk 5 tray 1,"}, {"e.img: disk numbers end at 999; stored as disk 5 instead"}},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.args.front() + " " + r.args.back());
    std::vector<std::string> args = {"--data", data_};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const CmdRun got = run("korvil-batch", args);
    EXPECT_EQ(got.status, 0) << got.err;
    for (const std::string& o : r.out) EXPECT_NE(got.out.find(o), std::string::npos) << got.out;
    for (const std::string& e : r.err) EXPECT_NE(got.err.find(e), std::string::npos) << got.err;
  }
  EXPECT_EQ(header_pairs(),
            (std::multiset<std::string>{"1/1", "2/1", "03/1", "4/1", "5/1", "998/1", "998/2", "999/1"}));
  expect_sound();
}

TEST_F(CmdsTest, OutputThatCannotBeWrittenIsAnErrorOfEveryCommand) {
  SKIP_WITHOUT_FAT_TOOLS();
  make_catalogue();
  disk("1", "1", "Games");
  file("1", "1", "GAME.EXE");
  disk("2", "1", "Copy");
  file("2", "1", "GAME.EXE");
  close_catalogue();
  fat_test::make_image(dir_ + "/a.img", 360, {"-n", "NEWONE"});
  const struct {
    const char* cmd;
    std::vector<std::string> args;
  } cmds[] = {
      {"korvil-export", {"--data", data_}},
      {"korvil-find", {"GAME*", "--data", data_}},
      {"korvil-dups", {"--data", data_}},
      {"korvil-check", {data_ + "/korvil"}},
      {"korvil-batch", {"--data", data_, dir_ + "/a.img"}},
  };
  for (const auto& c : cmds) {
    SCOPED_TRACE(c.cmd);
    const CmdRun r = run(c.cmd, c.args, "/dev/full");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(std::string(c.cmd) + ": cannot write the output: No space left on device", 0), 0u) << r.err;
  }
  // The batch's diskette was stored all the same, and it said so.
  EXPECT_NE(run("korvil-find", {"--field", "title", "", "--data", data_}).out.find("NEWONE"), std::string::npos);
  EXPECT_NE(run("korvil-batch", {"--data", data_, dir_ + "/a.img"}, "/dev/full").err.find("catalogued all the same"),
            std::string::npos);
  expect_sound();
}

TEST_F(CmdsTest, AnUnreadableRecordIsToldWithWhereItLies) {
  make_catalogue();
  disk("1", "1", "Games");
  file("1", "1", "ALPHA.EXE");
  file("1", "1", "BROKEN.EXE");
  file("1", "1", "GAMMA.EXE");
  disk("2", "1", "Copy");
  file("2", "1", "ALPHA.EXE");
  close_catalogue();
  damage_file_record("BROKEN.EXE");
  const char* why = "cannot be read: the index leads to a free block there\n";
  const struct {
    const char* cmd;
    std::vector<std::string> args;
    const char* where;  // the message's start, after the command's name
    const char* found;  // what is still printed
  } cmds[] = {
      {"korvil-find", {"*", "--data", data_}, "the record at entry 5 of Idex4 (after ALPHA.EXE on disk 2 tray 1) ",
       "GAMMA.EXE"},
      {"korvil-export", {"--order", "Idex1a", "--data", data_},
       "the record at entry 3 of Idex1a (after ALPHA.EXE on disk 1 tray 1) ", "GAMMA.EXE"},
      {"korvil-dups", {"--data", data_}, "the record at entry 5 of Idex4 (after ALPHA.EXE on disk 2 tray 1) ",
       "disk 2 tray 1"},
  };
  for (const auto& c : cmds) {
    SCOPED_TRACE(c.cmd);
    const CmdRun r = run(c.cmd, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(std::string(c.cmd) + ": " + c.where + why), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 record(s) of the catalogue could not be read and are missing from the output"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find(c.found), std::string::npos) << r.out;
  }
}

// korvil-batch --detail killed at random moments of its run: every
// diskette it was storing is there whole (its 151 file records) or not at
// all. The kills are spread over the time a whole run takes here.
TEST_F(CmdsTest, BatchKilledAtRandomMomentsLeavesEveryDisketteWholeOrAbsent) {
  SKIP_WITHOUT_FAT_TOOLS();
  detail_images(12);
  const std::string prog = std::string(KORVIL_BINARY_DIR) + "/tools/korvil-batch";
  auto start = [&]() -> pid_t {
    fs::remove_all(data_);
    fs::create_directory(data_);
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(prog.c_str(), prog.c_str(), "--detail", "--data", data_.c_str(), (dir_ + "/imgs").c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  };
  const auto began = std::chrono::steady_clock::now();
  pid_t pid = start();
  ASSERT_GT(pid, 0);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  const auto whole =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count();
  int disks = 0;
  ASSERT_EQ(whole_or_absent(151, &disks), "");
  ASSERT_EQ(disks, 12) << "the run without a kill stores every image";
  std::mt19937 rng(41);
  for (int run = 0; run < 8; ++run) {
    const auto delay = std::chrono::microseconds(rng() % static_cast<unsigned>(whole + 1));
    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " of " + std::to_string(whole) + " us");
    pid = start();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(delay);
    kill(pid, SIGKILL);
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    if (!fs::exists(data_ + "/KORVIL.DB")) continue;  // killed before the catalogue was made
    EXPECT_EQ(whole_or_absent(151, &disks), "");
  }
}

// korvil-batch --detail on a disk that fills up (a small tmpfs): the
// diskette in hand is not stored at all, the batch says so and stops, and
// every diskette stored before is whole.
TEST_F(CmdsTest, BatchOnAFullDiskLeavesEveryDisketteWholeOrAbsent) {
  SKIP_WITHOUT_FAT_TOOLS();
  detail_images(12);
  const std::string mnt = dir_ + "/small";
  fs::create_directory(mnt);
  if (std::system(("mount -t tmpfs -o size=160k tmpfs " + fat_test::quote(mnt) + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no small file system can be mounted here (the detail flow's full-disk test covers the "
                    "engine side)";
  const CmdRun r = run("korvil-batch", {"--detail", "--data", mnt, dir_ + "/imgs"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("writing the catalogue failed: no space left on the device; nothing of d1"),
            std::string::npos)
      << r.err;
  dos_map_drive('M', mnt);
  cat_set_data_path("M:");
  int disks = 0;
  EXPECT_EQ(whole_or_absent(151, &disks), "");
  EXPECT_GT(disks, 0) << "the disk filled before the first diskette";
  EXPECT_LT(disks, 12) << "the disk did not fill";
  cat_set_data_path("D:");
  EXPECT_EQ(std::system(("umount " + fat_test::quote(mnt)).c_str()), 0);
}

// The same diskette under many names: the first is catalogued, every other
// one reported as a duplicate, one line each (well over a pipe's buffer).
std::vector<std::string> many_names(const std::string& dir, const std::string& image, int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    // Counting from 1000 keeps the numbers at four digits, so up to 9000 names sort in the order
    // they were made.
    names.push_back(dir + "/copy" + std::to_string(1000 + i) + ".img");
    // Links give thousands of images without copying the data.
    fs::create_symlink(image, names.back());
  }
  return names;
}

TEST_F(CmdsTest, BatchWhoseReaderGoesAwayStillCataloguesEverything) {
  SKIP_WITHOUT_FAT_TOOLS();
  fat_test::make_image(dir_ + "/a.img", 360, {"-n", "FIRST"});
  fat_test::make_image(dir_ + "/b.img", 360, {"-n", "SECOND"});
  fs::create_directory(dir_ + "/imgs");
  many_names(dir_ + "/imgs", dir_ + "/a.img", 1500);
  // The name sorts after all the copies, so it shows whether the work went on after the reader had
  // left.
  fs::create_symlink(dir_ + "/b.img", dir_ + "/imgs/zlast.img");
  // head leaves after one line and closes the pipe, so the batch's later writes fail.
  // PIPESTATUS[0] is the status of the batch, where $? would be that of head.
  const std::string line = "cd " + fat_test::quote(dir_) + " && " +
                           fat_test::quote(std::string(KORVIL_BINARY_DIR) + "/tools/korvil-batch") + " --data " +
                           fat_test::quote(data_) + " imgs | head -1 >/dev/null; echo ${PIPESTATUS[0]}";
  // popen uses sh, but PIPESTATUS exists only in bash.
  const std::string cmd = "bash -c " + fat_test::quote(line);
  FILE* p = popen(cmd.c_str(), "r");
  char buf[64] = {};
  ASSERT_NE(std::fgets(buf, sizeof buf, p), nullptr);
  pclose(p);
  // Losing the reader is not an error: the batch still ends with status 0.
  EXPECT_EQ(std::string(buf), "0\n");
  const CmdRun r = run("korvil-export", {"--data", data_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(",SECOND,"), std::string::npos) << "the last image was catalogued too";
  expect_sound();
}

TEST_F(CmdsTest, InterruptedBatchClosesTheCatalogueSound) {
  SKIP_WITHOUT_FAT_TOOLS();
  fat_test::make_image(dir_ + "/a.img", 360, {"-n", "FIRST"});
  fs::create_directory(dir_ + "/imgs");
  const std::vector<std::string> names = many_names(dir_ + "/imgs", dir_ + "/a.img", 3000);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const std::string prog = std::string(KORVIL_BINARY_DIR) + "/tools/korvil-batch";
  const std::string err = dir_ + "/err.txt";
  // fork and exec are used in place of popen because the signal has to go to the batch itself,
  // with no shell in between, and the test needs its process id.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    FILE* e = std::freopen(err.c_str(), "w", stderr);
    (void)e;
    execl(prog.c_str(), prog.c_str(), "--data", data_.c_str(), (dir_ + "/imgs").c_str(), static_cast<char*>(nullptr));
    // Reached only if the program could not be started. _exit ends the child at once, so it does
    // not go on as a second copy of the test and remove the directory.
    _exit(127);
  }
  // The parent must give up its writing end, or the read loop below would never see the end of the
  // output.
  close(out[1]);
  // Nothing is read yet: the batch stalls on its full output pipe, Ctrl-C
  // comes, then the output drains and the batch goes on to its stop.
  usleep(300 * 1000);
  // The batch is blocked in a write or still working when the signal comes; in both cases it has
  // to finish its step and close the catalogue.
  kill(pid, SIGINT);
  std::string printed;
  char buf[4096];
  // The loop ends when the batch has exited and the pipe is empty; draining before waitpid
  // matters, since a batch blocked on a full pipe would never exit.
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) printed.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st)) << "killed by the signal instead of stopping";
  // The shell's convention for an interrupted program: 128 + 2 = 130.
  EXPECT_EQ(WEXITSTATUS(st), 128 + SIGINT);
  std::ifstream e(err);
  const std::string message(std::istreambuf_iterator<char>(e), {});
  EXPECT_NE(message.find("korvil-batch: stopped by signal 2 after "), std::string::npos) << message;
  EXPECT_NE(message.find(" of 3000 images; the catalogue is closed intact"), std::string::npos) << message;
  const size_t lines = static_cast<size_t>(std::count(printed.begin(), printed.end(), '\n'));
  EXPECT_GT(lines, 0u);
  // Each image gives one line, so fewer than 3000 lines prove that the run was cut short, and more
  // than none that it had begun.
  EXPECT_LT(lines, names.size()) << "the batch ran to its end";
  expect_sound();
}

TEST_F(CmdsTest, ASecondWriterIsRefusedWhileOneHoldsTheCatalogueAndReadersWorkBeside) {
  SKIP_WITHOUT_FAT_TOOLS();
  make_catalogue();  // held open for writing by this process
  fat_test::make_image(dir_ + "/a.img", 360);
  const CmdRun batch = run("korvil-batch", {"--data", data_, dir_ + "/a.img"});
  EXPECT_EQ(batch.status, 2);
  EXPECT_NE(batch.err.find("catalogue in use by another program"), std::string::npos) << batch.err;
  const CmdRun exported = run("korvil-export", {"--data", data_});
  EXPECT_EQ(exported.status, 0) << exported.err;
  const CmdRun check = run("korvil-check", {data_ + "/korvil"});
  EXPECT_EQ(check.status, 0) << check.err;
  close_catalogue();
  // Once it is free, two readers work side by side with each other.
  const CmdRun r = run("korvil-export", {"--data", data_});
  EXPECT_EQ(r.status, 0) << r.err;
  expect_sound();
}

TEST_F(CmdsTest, MissingCatalogueAndBadArgumentsSpeakLinux) {
  const CmdRun missing = run("korvil-export", {"--data", dir_ + "/nowhere"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot open '" + dir_ + "/nowhere': No such file or directory"), std::string::npos)
      << missing.err;
  // The directory exists but holds no catalogue yet, which must be told apart from the missing
  // directory above.
  const CmdRun empty = run("korvil-find", {"X*", "--data", data_});
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("no catalogue in"), std::string::npos) << empty.err;
  for (const char* cmd : {"korvil-export", "korvil-find", "korvil-dups", "korvil-batch", "korvil-check"}) {
    SCOPED_TRACE(cmd);
    EXPECT_EQ(run(cmd, {"--help"}).status, 0);
    const CmdRun bogus = run(cmd, {"--bogus"});
    EXPECT_EQ(bogus.status, 2);
    EXPECT_NE(bogus.err.find("'--bogus'"), std::string::npos) << bogus.err;
    EXPECT_NE(bogus.err.find("usage: " + std::string(cmd)), std::string::npos) << bogus.err;
  }
  for (const char* cmd : {"korvil-export", "korvil-find", "korvil-dups", "korvil-batch"}) {
    SCOPED_TRACE(cmd);
    const CmdRun r = run(cmd, {"--data"});
    EXPECT_EQ(r.status, 2);
    // rfind with position 0 tests for a prefix: the message must come first, whatever follows it.
    EXPECT_EQ(r.err.rfind(std::string(cmd) + ": option --data needs a value\n", 0), 0u) << r.err;
  }
  // A korvil.ini whose data path the commands cannot reach says why.
  const struct {
    const char* ini;
    const char* message;
  } unreachable[] = {
      {"Q:\\DISKS 0 1", "korvil.ini names Q:\\DISKS, on a drive only Korvil's --drive option shows; give the "
                        "catalogue's directory with --data DIR\n"},
      {"C:\\NO\\SUCH\\KORVDIR 0 1", "korvil.ini names C:\\NO\\SUCH\\KORVDIR, a directory that does not exist\n"},
  };
  for (const auto& u : unreachable) {
    SCOPED_TRACE(u.ini);
    write("korvil.ini", u.ini);
    for (const char* cmd : {"korvil-export", "korvil-batch"}) {
      // The batch needs an image argument to get as far as the data path. x.img does not exist,
      // but the data path is reported first, and the exact comparison allows no second message.
      const CmdRun r = run(cmd, std::string(cmd) == "korvil-batch" ? std::vector<std::string>{"x.img"}
                                                                   : std::vector<std::string>{});
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, std::string(cmd) + ": " + u.message);
    }
  }
  // korvil.ini in the current directory names the data path as Korvil does.
  make_catalogue();
  disk("9", "9", "From ini");
  close_catalogue();
  // The data path as the program writes it: the DOS form of the directory,
  // with aliases for its long names, on C: (the host root).
  const fs::path here = fs::current_path();
  // The current directory belongs to the whole process, so it is put back as soon as the DOS form
  // is known.
  fs::current_path(data_);
  dos_reset_drives();
  std::string cwd;
  // Drives count from 0 for A:, so 2 is C:. The path comes back without drive and leading
  // backslash, which are put in front when the ini is written.
  ASSERT_EQ(dos_get_cwd(2, &cwd), 0);
  fs::current_path(here);
  write("korvil.ini", "C:\\" + cwd + " 0 1\r\n");
  // No --data is given, so the record can only be found through korvil.ini.
  const CmdRun r = run("korvil-find", {"From", "--field", "title"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 4), "9\t9\t");
}

}  // namespace
