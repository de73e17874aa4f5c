// ADD mode end to end: the main menu's "Catalog a Diskette" over a prepared
// diskette directory in A:, with what the screen shows and what the
// catalogue holds afterwards.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catadd_fixture.h"
#include "../fatdrive/fat_image.h"
#include "terminal/headless.h"
#include "platform/printer.h"

namespace catadd_test {
namespace {

using app_test::row_text;

// The diskette's entries in the order DOS lists them.
const std::vector<std::string> kEntries = {"ALPHA.TXT", "BETA.DOC", "DELTA.COM", "DOCS",      "EPSILON.BAT",
                                           "ETA.DAT",   "GAMES",    "GAMMA.EXE", "THETA.BIN", "ZETA.SYS"};

struct StoreCase {
  const char* name;
  std::vector<int> add_answer;  // to "ADD this to DATABASE?"
  char how;                     // 's' summary, 'd' detail, 0 not stored
  size_t records;
};

// Disk 7 in tray 2, stored as a summary, in detail or not at all: the next
// form comes up with disk 8 in tray 2 and the same title, category and
// subject, and an empty label comment.
TEST_F(CatAddTest, NextFormFollowsDiskSevenHoweverItWasStored) {
  const StoreCase cases[] = {
      {"summary", keys("y"), 's', 1},
      {"detail", keys("y"), 'd', 11},
      {"not stored", keys("n"), 0, 0},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    remove_catalogue();
    enter_add_mode();
    stage([] {
      EXPECT_TRUE(on_row(5, "\xB5 Diskette Cataloging Information \xC6")) << row_text(5);
      EXPECT_EQ(row_text(10).substr(35, 8), "12/22/26") << row_text(10);
      EXPECT_EQ(row_text(0).substr(0, 18), "Current mode=  ADD") << row_text(0);
      EXPECT_EQ(mode_count(), "0000000");
      EXPECT_NE(message().find("Enter Diskette Label Info ..."), std::string::npos) << message();
      // The form at columns 8-71: its shadow on the left and below, the
      // frame whole right of the last field.
      for (int r = 6; r <= 10; ++r) {
        EXPECT_EQ(row_text(r).substr(8, 2), " \xB3") << r;
        EXPECT_EQ(row_text(r)[71], '\xB3') << r;
      }
      EXPECT_EQ(row_text(6).substr(55, 17), std::string(15, '.') + " \xB3");
      for (int c = 8; c <= 71; ++c) EXPECT_EQ(app_test::attr_at(c, 12) == 0, c < 71) << c;
    }, keys("7\r2\rGames\r"));
    stage([] {
      EXPECT_EQ(row_text(6).substr(54, 18), "[" + std::string(15, '_') + "]\xB3") << "the category under edit";
    }, keys("Fun\rArcade\rBest") + std::vector<int>{kWordF1});
    read_disk(c.add_answer);
    if (c.how == 's') {
      stage([] { EXPECT_NE(message().find("<S>UMMARY or <D>ETAIL"), std::string::npos); }, keys("s"));
      stage([] {
        EXPECT_NE(message().find("Cataloging of this Diskete has been COMPLETED ...  Press any key"),
                  std::string::npos)
            << message();
        EXPECT_EQ(mode_count(), "0000001");
      }, keys(" "));
    } else if (c.how == 'd') {
      store_detail_plainly();
    }
    stage([] {
      EXPECT_EQ(at_place(kDisknoPlace), "8");
      EXPECT_EQ(at_place(kTrayPlace), "2");
      EXPECT_EQ(at_place(kTitlePlace), "Games");
      EXPECT_EQ(at_place(kCatPlace), "Fun");
      EXPECT_EQ(at_place(kSubPlace), "Arcade");
      EXPECT_EQ(at_place(kCommentPlace), "");
      EXPECT_EQ(row_text(4).find("Disk Information"), std::string::npos) << "the Disk Information window is gone";
    }, {kWordEsc});
    stage([] {
      EXPECT_TRUE(on_row(5, "Catalog a Diskette"));
      EXPECT_EQ(row_text(0).find("Current mode"), std::string::npos) << "the mode line is gone";
    }, keys("q"));
    run();

    const std::vector<Stored> records = stored();
    ASSERT_EQ(records.size(), c.records);
    if (!c.how) continue;
    const Stored& h = records.back();  // the header sorts after its file records ("H" > "")
    EXPECT_EQ(h.diskno, "7");
    EXPECT_EQ(h.disktray, "2");
    EXPECT_EQ(h.header, "H");
    EXPECT_EQ(h.rec_type, c.how == 's' ? "S" : "D");
    EXPECT_EQ(h.disktitle, "Games");
    EXPECT_EQ(h.disk_cat, "Fun");
    EXPECT_EQ(h.disk_sub, "Arcade");
    EXPECT_EQ(h.comment1, "Best");
    EXPECT_EQ(h.volumeid, "NO LABEL");
    EXPECT_EQ(h.no_files, "8");
    EXPECT_EQ(h.no_dir, "2");
    EXPECT_EQ(h.used, "3600");
    EXPECT_EQ(h.labeldate, "12/22/26");
    EXPECT_EQ(h.filename, "");
  }
}

// Without comments: every entry is stored, the percentage shows after the
// 4th and the 8th, keys other than Esc are taken away, and Esc asks first.
TEST_F(CatAddTest, DetailWithoutCommentsStoresEveryEntryWithItsProgress) {
  enter_add_mode();
  stage(disk7_form());
  read_disk(keys("y"));
  stage(keys("dn"));
  // Three keys for the 2nd to 4th entries to take away, an Esc for the 5th.
  stage([] {
    EXPECT_EQ(mode_count(), "0000001") << "the header record is stored first";
  }, keys("nxyz") + std::vector<int>{kWordEsc});
  stage([] {
    EXPECT_NE(message().find("Abort selected ... Are You SURE? <Y/N>"), std::string::npos) << message();
    EXPECT_TRUE(on_row(12, "\xCD\xB5 40% Completed \xC6\xCD")) << row_text(12);
    EXPECT_EQ(mode_count(), "0000005");
    // The 5th entry is on the file line, not stored yet.
    EXPECT_TRUE(on_row(15, "EPSILON.BAT")) << row_text(15);
  }, keys("x"));  // not an answer: the question stays
  stage([] { EXPECT_NE(message().find("Are You SURE?"), std::string::npos); }, keys("n"));
  stage([] {
    EXPECT_NE(message().find("Cataloging of this diskette COMPLETE ... Press any key "), std::string::npos)
        << message();
    // The share is shown every fourth entry; the end of the reading shows 100.
    EXPECT_TRUE(on_row(12, "\xB5 100% Completed \xC6")) << row_text(12);
    EXPECT_EQ(mode_count(), "0000011");
    EXPECT_TRUE(on_row(15, "ZETA.SYS")) << row_text(15);
    EXPECT_TRUE(on_row(15, "01/03/91   12:30 pm")) << row_text(15);
  }, keys(" "));
  leave_and_quit();
  run();

  const std::vector<Stored> records = stored();
  ASSERT_EQ(records.size(), 11u);
  std::vector<std::string> names = file_names(records);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, kEntries);
  for (const Stored& r : records) {
    if (r.rec_type != "R") continue;
    SCOPED_TRACE(r.filename);
    EXPECT_EQ(r.diskno, "7");
    EXPECT_EQ(r.disktray, "2");
    EXPECT_EQ(r.header, "");
    EXPECT_EQ(r.disktitle, "") << "file records carry no header fields";
    EXPECT_EQ(r.labeldate, "");
    EXPECT_EQ(r.comment2, "");
    const bool dir = r.filename == "DOCS" || r.filename == "GAMES";
    EXPECT_EQ(r.type, dir ? "Directory" : "File");
    EXPECT_EQ(r.date, "01/03/91");
    EXPECT_EQ(r.time, "12:30 pm");
    if (r.filename == "ALPHA.TXT") {
      EXPECT_EQ(r.size, "00000100");
    }
    if (dir) {
      EXPECT_EQ(r.size, "<DIR>");
    }
  }
  EXPECT_EQ(records.back().rec_type, "D");
}

// Y at the abort question ends the run and undoes it: nothing of the
// diskette is stored. The share done of the diskette before is not left
// standing on the frame.
TEST_F(CatAddTest, ConfirmedAbortEndsTheDetailRun) {
  enter_add_mode();
  stage(disk7_form());
  read_disk(keys("y"));
  store_detail_plainly();
  stage({kWordF1});  // disk 8
  read_disk(keys("y"));
  stage(keys("dn"));
  stage(keys("nq") + std::vector<int>{kWordEsc});
  stage([] { EXPECT_NE(message().find("Are You SURE?"), std::string::npos) << message(); }, keys("Y"));
  stage([] {
    EXPECT_NE(message().find("Cataloging CANCELLED ... Nothing of this diskette was stored ... Press any key"),
              std::string::npos)
        << message();
    EXPECT_EQ(mode_count(), "0000011") << "disk 8's header and two file records are undone";
    EXPECT_EQ(row_text(12).find("Completed"), std::string::npos) << row_text(12);
  }, keys(" "));
  leave_and_quit();
  run();
  // Disk 8 is not half catalogued: nothing of it is stored.
  for (const Stored& s : stored()) EXPECT_NE(s.diskno, "8") << s.filename;
  EXPECT_EQ(stored().size(), 11u);
}

// A labelled image in A:: the label is one entry more than the files and
// directories of the total, so the share done would pass 100 by the fourth
// entry; it is held at 100.
TEST_F(CatAddTest, ShareDoneOfALabelledDiskStopsAtAHundred) {
  SKIP_WITHOUT_FAT_TOOLS();
  const std::string img = (dir_ / "LABELLED.IMG").string();
  fat_test::make_image(img, 1440, {"-n", "SHARE"});
  for (const char* name : {"::/ONE.TXT", "::/TWO.TXT", "::/THREE.TXT"}) fat_test::put_file(img, dir_.string(), name, 10);
  read_image_in_detail(img);
  stage([] {
    EXPECT_NE(message().find("Cataloging of this diskette COMPLETE"), std::string::npos) << message();
    EXPECT_TRUE(on_row(12, "\xCD\xB5 100% Completed \xC6\xCD")) << row_text(12);
    EXPECT_EQ(mode_count(), "0000005");
  }, keys(" "));
  leave_and_quit();
  run();
  EXPECT_EQ(stored().size(), 5u);
}

// Files whose cluster chains are damaged are named on the message line after
// the reading, as many as the line holds, and the diskette is stored with
// every entry all the same.
TEST_F(CatAddTest, DamagedFilesAreNamedAfterADetailReading) {
  SKIP_WITHOUT_FAT_TOOLS();
  struct Case {
    const char* what;
    std::vector<std::string> files;  // 10 bytes each, one cluster each from cluster 2 on
    uint32_t cluster, value;         // a FAT entry set; cluster 0: the image cut after the root
    const char* message;
  };
  const Case cases[] = {
      {"a chain that loops", {"GAME.EXE", "README.TXT", "SOUND.TXT"}, 3, 3,
       "DAMAGED cluster chain(s): README.TXT ... Press any key"},
      {"nine files cut off", {"A1.TXT", "A2.TXT", "A3.TXT", "A4.TXT", "A5.TXT", "A6.TXT", "A7.TXT", "A8.TXT", "A9.TXT"},
       0, 0, "DAMAGED cluster chain(s): A1.TXT, A2.TXT, A3.TXT +6 more ... Press any key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    remove_catalogue();
    const std::string img = (dir_ / "HURT.IMG").string();
    fat_test::make_image(img, 1440, {"-n", "HURT"});
    for (const std::string& f : c.files) fat_test::put_file(img, dir_.string(), "::/" + f, 10);
    std::vector<uint8_t> b = fat_test::read_bytes(img);
    if (c.cluster)
      fat_test::set_fat12(b, c.cluster, c.value);
    else
      b.resize(fat_test::layout_of(b).data_offset);
    fat_test::write_bytes(img, b);
    read_image_in_detail(img);
    const std::string told = c.message;
    stage([told] { EXPECT_EQ(message().substr(1, told.size() + 1), told + " ") << message(); }, keys(" "));
    stage([] { EXPECT_NE(message().find("Cataloging of this diskette COMPLETE"), std::string::npos) << message(); },
          keys(" "));
    leave_and_quit();
    run();
    EXPECT_EQ(stored().size(), c.files.size() + 2) << "the header, the label and every file";
  }
}

// A filter that matches nothing stores the header alone, with no files.
TEST_F(CatAddTest, DetailOfAnEmptyFilterStoresTheHeaderAlone) {
  enter_add_mode();
  stage(disk7_form());
  read_disk(keys("y"), std::vector<int>{kWordDel} + keys("A:\\*.XYZ\r"), nullptr,
            [] { EXPECT_EQ(row_text(8).substr(16, 8), "Files: 0") << row_text(8); });
  store_detail_plainly();
  leave_and_quit();
  run();
  const std::vector<Stored> records = stored();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].rec_type, "D");
  EXPECT_EQ(records[0].no_files, "0");
}

// With comments: Enter stores the entry with its comment, Space and C skip
// it, other keys are refused, and Esc in a comment ends the run and undoes
// it: nothing of the diskette is stored.
TEST_F(CatAddTest, DetailWithCommentsSkipsAndStopsInAComment) {
  const std::string ask = "<ENTER> saves \xB3 <SPACE> skips \xB3 <ESC> cancel";
  enter_add_mode();
  stage(disk7_form());
  read_disk(keys("y"));
  stage(keys("dn"));
  stage(keys("y"));
  stage([&] {
    EXPECT_NE(message().find(ask), std::string::npos) << message();
    EXPECT_TRUE(on_row(15, "ALPHA.TXT")) << row_text(15);
  }, keys("\r"));
  stage([] {
    EXPECT_NE(message().find("Enter comment for this FILE ..."), std::string::npos) << message();
    EXPECT_TRUE(on_row(17, "\xB4 Comments \xC3")) << row_text(17);
    EXPECT_EQ(row_text(18).substr(8, 3), "[__") << row_text(18);
  }, keys("first file\r"));
  stage([&] { EXPECT_TRUE(on_row(15, "BETA.DOC")) << row_text(15); }, keys(" "));      // skipped
  stage([&] { EXPECT_TRUE(on_row(15, "DELTA.COM")) << row_text(15); }, keys("c"));     // skipped
  stage([&] { EXPECT_TRUE(on_row(15, "DOCS")) << row_text(15); }, keys("#"));          // refused
  stage([&] {
    EXPECT_NE(message().find(ask), std::string::npos) << "the question stays after a wrong key";
    EXPECT_TRUE(on_row(15, "DOCS"));
  }, keys("\rjunk") + std::vector<int>{kWordTab} + keys("manuals\r"));  // Tab starts the comment afresh
  stage([] {
    EXPECT_TRUE(on_row(15, "EPSILON.BAT")) << row_text(15);
    EXPECT_EQ(row_text(17).find("Comments"), std::string::npos) << "the Comments window is hidden after a save";
    EXPECT_EQ(mode_count(), "0000003");
  }, keys("\rhalf typed") + std::vector<int>{kWordEsc});
  stage([] {
    EXPECT_NE(message().find("Cataloging CANCELLED ... Nothing of this diskette was stored"), std::string::npos)
        << message();
    EXPECT_EQ(row_text(17).find("Comments"), std::string::npos);
    EXPECT_EQ(mode_count(), "0000000");
  }, keys(" "));
  // Once more to the end: Enter with a comment, Space skips the others.
  stage({kWordF1});
  read_disk(keys("y"));
  stage(keys("dn"));
  stage(keys("y"));
  stage(keys("\rfirst file\r") + keys(std::string(kEntries.size() - 1, ' ')));
  stage([] { EXPECT_NE(message().find("Cataloging of this diskette COMPLETE"), std::string::npos) << message(); },
        keys(" "));
  leave_and_quit();
  run();

  const std::vector<Stored> records = stored();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].filename, "ALPHA.TXT");
  EXPECT_EQ(records[0].comment2, "First file");
  EXPECT_EQ(records[1].rec_type, "D");
}

// Re-cataloguing disk 7 in tray 2: Esc at the duplicate question and N at
// the confirmation keep the old entry; after C and Y it stays until the new
// one is stored, and then its header and all its file records go in the
// same unit as the new records: the mode line counts them down and the new
// records up again.
TEST_F(CatAddTest, RecataloguingReplacesTheOldEntryAndItsFileRecords) {
  const std::string on_file = "This entry IS currently on file! .... <C>ontinue  <ESC> cancel";
  const std::string confirm = "This will DELETE this Disk catalog ... Confirm <Y/N>";
  // Disk 7 again, and (Up from the first field wraps to the last) a new
  // label comment.
  const std::vector<int> disk7_again = std::vector<int>{kWordDel} + keys("7") +
                                       std::vector<int>{app_test::kKeyWordUp} + keys("redone") +
                                       std::vector<int>{kWordF1};
  enter_add_mode();
  stage(disk7_form());
  read_disk(keys("y"));
  store_detail_plainly();
  stage([] { EXPECT_EQ(mode_count(), "0000011"); }, disk7_again);
  stage([&] { EXPECT_NE(message().find(on_file), std::string::npos) << message(); }, {kWordEsc});
  stage([] {
    EXPECT_EQ(at_place(kDisknoPlace), "7") << "the form comes back as typed";
    EXPECT_EQ(at_place(kTitlePlace), "Games");
  }, {kWordF1});
  stage(keys("x"));  // refused
  stage([&] { EXPECT_NE(message().find(on_file), std::string::npos); }, keys("c"));
  stage([&] { EXPECT_NE(message().find(confirm), std::string::npos) << message(); }, keys("n"));
  stage([] { EXPECT_EQ(mode_count(), "0000011") << "nothing deleted"; }, {kWordF1});
  stage(keys("C"));
  stage([this] {
    EXPECT_EQ(mode_count(), "0000011");
    // The diskette changed since: one file fewer.
    std::filesystem::remove(disk_ / "ZETA.SYS");
  }, keys("y"));
  read_disk(
      keys("y"), keys("\r"),
      [] { EXPECT_EQ(mode_count(), "0000011") << "the old entry stays until the new one is stored"; },
      [] { EXPECT_EQ(row_text(5).substr(9, 2), "#7") << row_text(5); });
  store_detail_plainly();
  stage([] { EXPECT_EQ(mode_count(), "0000010"); }, {kWordEsc});
  stage(keys("q"));
  run();

  const std::vector<Stored> records = stored();
  ASSERT_EQ(records.size(), 10u);
  std::vector<std::string> expected = kEntries;
  expected.pop_back();
  std::vector<std::string> names = file_names(records);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, expected);
  EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const Stored& s) { return s.header == "H"; }), 1);
  EXPECT_EQ(records.back().disktitle, "Games");
  EXPECT_EQ(records.back().comment1, "Redone") << "the typed values survive the replacement";
}

// C and Y at the duplicate question, then a cancel before anything new is
// stored: Esc at the insert prompt, N at "Is this acceptable?" or at "ADD
// this to DATABASE?", an abort of the detail run. The old entry stays whole.
TEST_F(CatAddTest, ReplacementCancelledBeforeItIsStoredKeepsTheOldEntry) {
  const struct {
    const char* name;
    std::function<void()> cancel;
  } cases[] = {
      {"Esc at the insert prompt",
       [this] {
         stage(keys("\r"));
         stage([] { EXPECT_NE(message().find("Insert DISKETTE"), std::string::npos) << message(); }, {kWordEsc});
       }},
      {"N at Is this acceptable",
       [this] {
         stage(keys("\r"));
         stage(keys("\r"));
         stage([] { EXPECT_NE(message().find("Is this acceptable?"), std::string::npos); }, keys("n"));
         stage({kWordEsc});
       }},
      {"N at ADD this to DATABASE",
       [this] {
         read_disk(keys("n"));
         stage({kWordEsc});
       }},
      {"a confirmed abort of the detail run",
       [this] {
         read_disk(keys("y"));
         stage(keys("dn"));
         stage(keys("nq") + std::vector<int>{kWordEsc});
         stage([] { EXPECT_NE(message().find("Are You SURE?"), std::string::npos) << message(); }, keys("y"));
         stage([] {
           EXPECT_NE(message().find("Cataloging CANCELLED ... Nothing of this diskette was stored"), std::string::npos)
               << message();
           EXPECT_EQ(mode_count(), "0000011") << "the old entry's records are counted again";
         }, keys(" "));
         stage({kWordEsc});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    remove_catalogue();
    enter_add_mode();
    disk7_stored_and_confirmed_again();
    c.cancel();
    stage([] { EXPECT_TRUE(on_row(5, "Catalog a Diskette")) << row_text(5); }, keys("q"));
    run();
    const std::vector<Stored> records = stored();
    EXPECT_EQ(records.size(), 11u);
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const Stored& r) { return r.header == "H"; }), 1);
  }
}

// Ctrl-P in the form: the filter, then the file browser on the diskette;
// after it the form's values stand in their places again and the cursor is
// back in the first field.
TEST_F(CatAddTest, CtrlPReviewsTheDisketteAndComesBackToTheForm) {
  enter_add_mode();
  stage(keys("7\r2\rGames\rFun") + std::vector<int>{kWordCtrlP});
  stage([] { EXPECT_NE(message().find("Enter FILTER"), std::string::npos) << message(); }, keys("\r"));
  stage([] { EXPECT_TRUE(on_row(9, "Sort Selection")) << row_text(9); }, keys("f"));
  stage([] {
    std::string screen;
    for (int r = 4; r < 20; ++r) screen += row_text(r) + "\n";
    EXPECT_NE(screen.find("ALPHA"), std::string::npos) << screen;
    EXPECT_NE(screen.find("GAMES"), std::string::npos) << screen;
  }, {kWordEsc});
  stage([] {
    EXPECT_NE(message().find("Enter Diskette Label Info"), std::string::npos) << message();
    EXPECT_EQ(at_place(kDisknoPlace), "7");
    EXPECT_EQ(at_place(kTrayPlace), "2");
    EXPECT_EQ(at_place(kTitlePlace), "Games");
    EXPECT_EQ(at_place(kCatPlace), "Fun");
    EXPECT_EQ(row_text(6).substr(35, 1), "[") << "the first field is edited again";
  }, {kWordEsc});
  stage(keys("q"));
  run();
}

// Esc at the filter prompt, after Ctrl-P or after the form, brings the form
// back as typed; a filter on drive B: asks for the diskette in drive B:, and
// the reading of a diskette of one file ends at 100 %. Its file, stamped at
// midnight, is stored at 12:00 am.
TEST_F(CatAddTest, FilterEscReturnsToTheFormAndTheInsertPromptNamesItsDrive) {
  const std::filesystem::path b = dir_ / "DRIVEB";
  std::filesystem::create_directory(b);
  app_test::write_file(b / "ONLY.TXT", "one");
  // Stamped at midnight: the twelve-hour clock stores 12:00 am.
  std::tm t{};
  t.tm_year = 91;
  t.tm_mday = 3;
  t.tm_isdst = -1;
  const time_t midnight = std::mktime(&t);
  utimbuf times{midnight, midnight};
  utime((b / "ONLY.TXT").c_str(), &times);
  dos_map_drive('B', b.string());
  auto form_back = [] {
    EXPECT_NE(message().find("Enter Diskette Label Info"), std::string::npos) << message();
    EXPECT_EQ(at_place(kDisknoPlace), "7");
    EXPECT_EQ(at_place(kTitlePlace), "Games");
    EXPECT_EQ(row_text(6).substr(35, 1), "[") << "the first field is edited again";
  };
  enter_add_mode();
  stage(keys("7\r2\rGames") + std::vector<int>{kWordCtrlP});
  stage([] { EXPECT_NE(message().find("Enter FILTER"), std::string::npos) << message(); }, {kWordEsc});
  stage(form_back, {kWordF1});
  stage([] { EXPECT_NE(message().find("Enter FILTER"), std::string::npos) << message(); },
        std::vector<int>{kWordDel} + keys("B:\\") + std::vector<int>{kWordEsc});
  stage(form_back, {kWordF1});
  stage(std::vector<int>{kWordDel} + keys("b:\\\r"));
  stage([] {
    EXPECT_NE(message().find(" Insert DISKETTE into Drive B: .... <ENTER> continue  <ESC> cancel"), std::string::npos)
        << message();
  }, keys("\r"));
  stage([] { EXPECT_NE(message().find("Is this acceptable?"), std::string::npos) << message(); }, keys("y"));
  stage(keys("n"));
  stage(keys("y"));
  store_detail_plainly_at([] { EXPECT_TRUE(on_row(12, "\xCD\xB5 100% Completed \xC6\xCD")) << row_text(12); });
  leave_and_quit();
  run();
  const std::vector<Stored> records = stored();
  EXPECT_EQ(file_names(records), std::vector<std::string>{"ONLY.TXT"});
  EXPECT_EQ(records.front().time, "12:00 am");
}

// Characters of code page 437 are typed into the form like any other and
// stored as their code page 437 bytes; one that code page 437 lacks sounds
// the error tune and is not taken.
TEST_F(CatAddTest, CodePageCharactersAreTypedAndOthersRefusedAloud) {
  int beeps = 0;
  enter_add_mode();
  stage(keys("7\r2\r"));
  stage([&beeps] { beeps = headless_beeps(); }, headless_typed_words("Caf\xC3\xA9 \xC2\xBD\xE2\x82\xAC"));
  stage([&beeps] {
    EXPECT_EQ(headless_beeps() - beeps, 2) << "the error tune, once";
    EXPECT_EQ(row_text(8).substr(36, 6), "Caf\x82 \xAB") << row_text(8);
    EXPECT_NE(headless_row_utf8(8).find("Caf\xC3\xA9 \xC2\xBD_"), std::string::npos) << headless_row_utf8(8);
  }, keys("\r") + headless_typed_words("\xC3\xBC\xC3\xA4\r\xC3\x9Fig\r") + std::vector<int>{kWordF1});
  read_disk(keys("y"), keys("\r"), nullptr, [] {
    EXPECT_NE(headless_row_utf8(5).find("Caf\xC3\xA9 \xC2\xBD"), std::string::npos) << headless_row_utf8(5);
  });
  stage(keys("s"));
  stage(keys(" "));
  leave_and_quit();
  run();
  const std::vector<Stored> records = stored();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].disktitle, "Caf\x82 \xAB");
  EXPECT_EQ(records[0].disk_cat, "\x81\x84");  // not upper-cased: only a to z are
  EXPECT_EQ(records[0].disk_sub, "\xE1ig");
}

// F1 on an empty form is accepted: the header has no disk or tray number,
// and the next form offers disk 1.
TEST_F(CatAddTest, EmptyFormIsAccepted) {
  enter_add_mode();
  stage({kWordF1});
  read_disk(keys("y"));
  stage(keys("s"));
  stage(keys(" "));
  stage([] {
    EXPECT_EQ(at_place(kDisknoPlace), "1");
    EXPECT_EQ(at_place(kTrayPlace), "");
  }, {kWordEsc});
  stage(keys("q"));
  run();
  const std::vector<Stored> records = stored();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].diskno, "");
  EXPECT_EQ(records[0].disktray, "");
  EXPECT_EQ(records[0].rec_type, "S");
}

// A filter on drive C: reads the directory at once, without asking for a
// diskette; N at "Is this acceptable?" brings the form back as typed.
TEST_F(CatAddTest, FilterOnDriveCSkipsTheInsertPrompt) {
  std::filesystem::create_directory(dir_ / "TOOLS");
  app_test::write_file(dir_ / "TOOLS" / "EDIT.EXE", std::string(250, 'e'));
  app_test::write_file(dir_ / "TOOLS" / "README", std::string(50, 'r'));
  enter_add_mode();
  stage(disk7_form());
  stage(std::vector<int>{kWordDel} + keys("c:\\tools\\\r"));
  stage([] {
    EXPECT_NE(message().find("Is this acceptable? .. <Y/N>"), std::string::npos) << message();
    EXPECT_TRUE(on_row(4, "Disk Information")) << row_text(4);
    EXPECT_EQ(row_text(7).substr(23, 8), "     300") << row_text(7);  // bytes used
    // "." and ".." are directory entries of a sub-directory.
    EXPECT_EQ(row_text(8).substr(16, 8), "Files: 2") << row_text(8);
    EXPECT_EQ(row_text(8).substr(45, 18), "Sub-directories: 2") << row_text(8);
    // The window at columns 7-71, its shadow on the left and below.
    for (int r = 5; r <= 10; ++r) {
      EXPECT_EQ(row_text(r).substr(7, 2), " \xB3") << r;
      EXPECT_EQ(row_text(r)[71], '\xB3') << r;
    }
    for (int c = 7; c <= 71; ++c) EXPECT_EQ(app_test::attr_at(c, 12) == 0, c < 71) << c;
  }, keys("n"));
  stage([] {
    EXPECT_EQ(row_text(4).find("Disk Information"), std::string::npos);
    EXPECT_EQ(at_place(kDisknoPlace), "7");
    EXPECT_EQ(at_place(kCommentPlace), "Best");
  }, {kWordEsc});
  stage(keys("q"));
  run();
  EXPECT_TRUE(stored().empty());
}

// A drive beyond the drives of the system, or one that is not there, is
// refused and the filter asked again; Esc at the insert prompt leaves ADD
// mode.
TEST_F(CatAddTest, DriveThatIsNotAvailableIsRefused) {
  const std::string refused = "Drive is not available on this system .. Press any key";
  enter_add_mode();
  stage(disk7_form());
  for (const char* filter : {"E:\\*.*", "B:\\*.*"}) {
    stage(std::vector<int>{kWordDel} + keys(std::string(filter) + "\r"));
    stage([&refused, filter] { EXPECT_NE(message().find(refused), std::string::npos) << filter << message(); },
          keys(" "));
  }
  stage([] { EXPECT_NE(message().find("Enter FILTER"), std::string::npos) << message(); }, keys("\r"));
  stage([] { EXPECT_NE(message().find("Insert DISKETTE into Drive A:"), std::string::npos); }, keys("x"));
  stage({kWordEsc});
  stage([] {
    EXPECT_TRUE(on_row(5, "Catalog a Diskette")) << row_text(5);
    EXPECT_EQ(row_text(6).find("This Diskette Number"), std::string::npos) << "the form is hidden";
  }, keys("q"));
  run();
  EXPECT_TRUE(stored().empty());
}

// The label choice: the alignment test comes back to the choice; P prints
// the label of the selected stock (the mailing label from the fields read,
// the diskette labels with the drive's contents), Esc at the ready prompt
// prints nothing; then the ADD question follows.
TEST_F(CatAddTest, LabelsPrintFromTheFlow) {
  const struct {
    const char* name;
    const char* ini;           // korvil.ini: data path, printer, label type
    std::vector<int> at_ready;  // the answer to "Please Ready Your Printer .."
    std::vector<std::string> printed;
  } cases[] = {
      {"mailing label", "C: 0 0", keys("\r"), {"Disk: 7", "Tray:   2", "3600", "Best", "Games"}},
      {"3.5-inch label", "C: 0 1", keys("\r"), {"Games", "ALPHA.TXT", "DOCS <DR>", "ZETA.SYS"}},
      {"5-1/4-inch label", "C: 0 2", keys("\r"), {"Games", "ALPHA.TXT"}},
      {"cancelled", "C: 0 0", {kWordEsc}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    plat_prn_capture(true);
    app_test::write_file(dir_ / "korvil.ini", c.ini);
    enter_add_mode();
    stage(disk7_form());
    stage(keys("\r"));
    stage(keys("\r"));
    stage(keys("y"));
    stage([] { EXPECT_NE(message().find("<L>abel Alignment test"), std::string::npos) << message(); }, keys("l"));
    stage([] { EXPECT_TRUE(on_row(3, "Please Ready Your Printer ..")) << row_text(3); }, keys("\r"));
    stage([] {
      EXPECT_NE(plat_prn_captured().find("XXXXXXXX"), std::string::npos) << "the alignment test";
      EXPECT_NE(message().find("\xB3 <P>rint diskette LABEL \xB3"), std::string::npos) << message();
      plat_prn_capture(true);
    }, keys("p"));
    stage(c.at_ready);
    stage([] { EXPECT_NE(message().find("ADD this to DATABASE? <Y/N>"), std::string::npos) << message(); },
          keys("n"));
    leave_and_quit();
    run();
    const std::string bytes = plat_prn_captured();
    for (const std::string& text : c.printed) EXPECT_NE(bytes.find(text), std::string::npos) << text;
    if (c.printed.empty()) {
      EXPECT_EQ(bytes, "");
    }
  }
  EXPECT_TRUE(stored().empty());
}

// No diskette in the drive: the read asks Abort, Retry or Ignore; Retry
// after the diskette is in reads it.
TEST_F(CatAddTest, DriveNotReadyIsAskedAndRetried) {
  const std::filesystem::path later = dir_ / "LATER";
  std::filesystem::rename(disk_, later);
  enter_add_mode();
  stage(disk7_form());
  stage(keys("\r"));
  stage(keys("\r"));
  stage([this, later] {
    EXPECT_NE(message().find("Drive not ready... Please correct"), std::string::npos) << message();
    std::filesystem::rename(later, disk_);
  }, keys("r"));
  stage([] {
    EXPECT_NE(message().find("Is this acceptable?"), std::string::npos) << message();
    EXPECT_EQ(row_text(8).substr(16, 8), "Files: 8") << row_text(8);
  }, keys("n"));
  leave_and_quit();
  run();
}

// Refusing to create the missing catalogue leaves ADD mode before it starts.
TEST_F(CatAddTest, NoCatalogueNoAddMode) {
  stage(keys("\r"));
  stage(keys(" "));
  stage(keys("n"));
  stage([] {
    EXPECT_TRUE(on_row(5, "Catalog a Diskette"));
    EXPECT_EQ(row_text(0).find("Current mode"), std::string::npos);
  }, keys("q"));
  run();
  EXPECT_FALSE(std::filesystem::exists(dir_ / "KORVIL.DB"));
}

}  // namespace
}  // namespace catadd_test
