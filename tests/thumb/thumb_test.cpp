// Thumb-through end to end on a prepared catalogue: scripted keys in, the
// screen, the printer bytes and the catalogue's records out; the integrity
// checker runs on the files after every test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../catalog/catalog_fixture.h"
#include "flows/brw.h"
#include "flows/cat_display.h"
#include "catalog/cat_scan.h"
#include "catalog/deep_db.h"
#include "db/db_check.h"
#include "flows/cat_fields.h"
#include "platform/file_ops.h"
#include "testsupport/fake_file_ops.h"
#include "flows/cat_open.h"
#include "flows/cat_scan_screen.h"
#include "flows/prn_dialogs.h"
#include "platform/printer.h"
#include "print/prn.h"
#include "screen/text.h"
#include "app/pdf_jobs.h"
#include "tests/pdf/pdf_fixture.h"

namespace {

constexpr int kWordHome = 0x4700;
constexpr int kWordEnd = 0x4F00;

class ThumbTest : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    ASSERT_EQ(cat_windows_create(), 0);
    ASSERT_EQ(cat_display_windows_create(), 0);
    ASSERT_GE(prn_create_status_window(), 0);
    plat_prn_capture(true);
    ASSERT_EQ(cat_create(), 0);
    ASSERT_EQ(cat_open(), 0);
    db_ = cat_handles.cat_db;
  }
  void TearDown() override {
    if (db_) close();
    DbCheckReport report;
    EXPECT_EQ(db_check(db_base_name, &report), 0) << db_check_format(report);
    plat_prn_capture(false);
    cat_display_windows_destroy();
    cat_windows_destroy();
    if (prn_status_window) win_destroy(&prn_status_window);
    CatalogTest::TearDown();
  }
  void close() {
    db_close(db_);
    db_ = nullptr;
    cat_handles = CatalogHandles{};
  }

  // A disk record ("S" summary or "D" detail) and the file records of a disk.
  void disk(const char* no, const char* tray, const char* title, const char* category, const char* rec_type = "S",
            const char* subject = "Misc") {
    cat_clear_fields();
    set(cat_fields.diskno, no);
    set(cat_fields.disktray, tray);
    set(cat_fields.disktitle, title);
    set(cat_fields.disk_cat, category);
    set(cat_fields.disk_sub, subject);
    set(cat_fields.volumeid, "VOL");
    set(cat_fields.comment1, "Label comment");
    set(cat_fields.header, "H");
    set(cat_fields.rec_type, rec_type);
    ASSERT_TRUE(cat_add_record(db_));
  }
  void file(const char* no, const char* tray, const char* name) {
    cat_clear_fields();
    set(cat_fields.diskno, no);
    set(cat_fields.disktray, tray);
    set(cat_fields.filename, name);
    set(cat_fields.type, "File");
    set(cat_fields.size, "00001234");
    set(cat_fields.rec_type, "R");
    ASSERT_TRUE(cat_add_record(db_));
  }
  template <size_t N>
  static void set(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
  }

  // Runs Thumb-thru of the given kind with the keys; every message shown
  // while a key was awaited is kept in messages_.
  int thumb(int kind, const std::vector<int>& keys) {
    close();
    messages_.clear();
    KeyScript::run(keys, [this](int) { messages_.push_back(row(23)); });
    const int r = brw_run(kind);
    EXPECT_TRUE(KeyScript::done()) << "keys left: " << keys.size() - static_cast<size_t>(KeyScript::used());
    KeyScript::remove();
    return r;
  }
  bool saw(const std::string& text) const {
    return std::any_of(messages_.begin(), messages_.end(),
                       [&](const std::string& m) { return m.find(text) != std::string::npos; });
  }
  // The Disk Information window's row r as it stands (shown or not).
  static std::string info_row(int r) { return win_row(cat_info_window, r); }
  static std::vector<int> type(const std::string& text) {
    std::vector<int> out;
    for (char c : text) out.push_back(c == '\r' ? kWordEnter : word_of(c));
    return out;
  }
  static std::vector<int> cat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  std::vector<std::string> titles(const char* index) {
    std::vector<std::string> out;
    DbHandle* db = db_open(db_base_name);
    IndexHandle* idx = idx_lookup(db, index);
    for (int r = idx_first(db, idx); r == 1; r = idx_next(db, idx)) {
      EXPECT_EQ(cat_load_record(db, idx, &cat_fields), 1);
      out.push_back(std::string(cat_fields.diskno) + "/" + cat_fields.disktray + "/" + cat_fields.rec_type + "/" +
                    cat_fields.disktitle + cat_fields.filename);
    }
    db_close(db);
    return out;
  }

  DbHandle* db_ = nullptr;
  std::vector<std::string> messages_;
};

TEST_F(ThumbTest, CategoryNextShowsTheSecondDiskAndDeleteRemovesOnlyIt) {
  disk("1", "1", "First", "Games");
  disk("2", "1", "Second", "Games");
  disk("3", "1", "Other", "Tools");
  std::string shown_first, shown_second;
  KeyScript::remove();
  // Category key, Enter; N; D, Y; then Esc at the next key prompt.
  std::vector<int> keys = cat(type("games\r"), {word_of('n'), word_of('d'), word_of('y'), kWordEsc});
  close();
  KeyScript::run(keys, [&](int n) {
    messages_.push_back(row(23));
    if (n == 6) shown_first = info_row(1);
    if (n == 7) shown_second = info_row(1);
  });
  EXPECT_EQ(brw_run(BRW_BY_CATEGORY), 0);
  KeyScript::remove();
  EXPECT_NE(shown_first.find("First"), std::string::npos) << shown_first;
  EXPECT_NE(shown_second.find("Second"), std::string::npos) << shown_second;
  EXPECT_TRUE(saw("Confirm DELETE this record ... <Y/N>"));
  EXPECT_EQ(titles("Idex1"), (std::vector<std::string>{"1/1/S/First", "3/1/S/Other"}));
  EXPECT_EQ(record_count, 2);
}

// A deleted diskette takes its records in the companion database with it;
// the other diskette's stay.
TEST_F(ThumbTest, DeleteTakesTheDisketteCompanionRecordsAlong) {
  disk("1", "1", "First", "Games", "D");
  file("1", "1", "GAME.EXE");
  disk("2", "1", "Second", "Games", "D");
  DeepDb deep;
  ASSERT_EQ(deep_open(deep_base_name(), kDeepCreate, &deep), 1);
  DeepEntry e;
  e.path = "\\DOCS\\A.TXT";
  e.name = "A.TXT";
  const DeepImage image{"/disks/one.img", 1474560, std::string(64, 'a')};
  ASSERT_EQ(deep_store(&deep, "1", "1", {e, e}, &image), 0);
  ASSERT_EQ(deep_store(&deep, "2", "1", {e}, nullptr), 0);
  ASSERT_EQ(deep_close(&deep), 0);
  EXPECT_EQ(thumb(BRW_BY_CATEGORY, cat(type("games\r"), {word_of('d'), word_of('y'), kWordEsc})), 0);
  EXPECT_EQ(titles("Idex1"), (std::vector<std::string>{"2/1/D/Second"}));
  ASSERT_EQ(deep_open(deep_base_name(), kDeepRead, &deep), 1);
  std::vector<std::string> left;
  DeepRecord r;
  for (int rc = idx_first(deep.db, deep.by_disk); rc == 1; rc = idx_next(deep.db, deep.by_disk)) {
    ASSERT_TRUE(deep_read(&deep, deep.by_disk, &r));
    left.push_back(r[kDeepDiskno] + "/" + r[kDeepKind]);
  }
  EXPECT_EQ(left, (std::vector<std::string>{"2/E"}));
  EXPECT_EQ(deep_close(&deep), 0);
}

TEST_F(ThumbTest, ClosestMatchIsOfferedAndShown) {
  disk("5", "3", "Five three", "Games");
  disk("7", "1", "Seven", "Games");
  std::string shown;
  std::vector<int> keys = cat(type("5\r2\r"), {word_of('y'), kWordEsc});
  close();
  KeyScript::run(keys, [&](int n) {
    messages_.push_back(row(23));
    if (n == 5) shown = info_row(1);
  });
  EXPECT_EQ(brw_run(BRW_BY_DISK), 0);
  KeyScript::remove();
  EXPECT_TRUE(saw("Exact MATCH not found .... Display Closest MATCH? <Y/N> .."));
  EXPECT_NE(shown.find("Five three"), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(60, 1), "3") << shown;
}

// The key fields that reach the Disk Information window's last client
// column (tray, subject) end inside its right frame, on screen column 71.
TEST_F(ThumbTest, KeyFieldsEndInsideTheFrame) {
  disk("1", "1", "One", "Games");
  struct Case {
    int kind;
    std::vector<int> keys;  // the last key is read at the field in question
    int row;                // screen row of the field
    const char* field;      // from the "[" to the frame on the right
  };
  const Case cases[] = {
      {BRW_BY_DISK, {kWordEnter, kWordEsc}, 5, "[___]\xB3"},
      {BRW_BY_SUBJECT, {kWordEsc}, 9, "[_______________]\xB3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::string at_field, left;
    close();
    KeyScript::run(c.keys, [&](int n) {
      if (n + 1 == static_cast<int>(c.keys.size())) {
        at_field = row(c.row);
        left = row(c.row).substr(7, 2);
      }
    });
    EXPECT_EQ(brw_run(c.kind), 0);
    KeyScript::remove();
    const size_t width = std::strlen(c.field);
    EXPECT_EQ(at_field.substr(72 - width, width), c.field) << at_field;
    EXPECT_EQ(left, " \xB3") << "shadow and left frame";
    ASSERT_EQ(cat_open(), 0);
    db_ = cat_handles.cat_db;
  }
}

TEST_F(ThumbTest, BlankKeyShowsTheFirstDiskOfTheDiskIndex) {
  disk("12", "4", "Twelve", "Games");
  disk("10", "4", "Ten", "Games");
  std::string shown;
  std::vector<int> keys = {kWordEnter, kWordEnter, word_of('y'), kWordEsc};
  close();
  KeyScript::run(keys, [&](int n) {
    if (n == 3) shown = info_row(1);
  });
  EXPECT_EQ(brw_run(BRW_BY_DISK), 0);
  KeyScript::remove();
  EXPECT_NE(shown.find("Ten"), std::string::npos) << shown;
}

TEST_F(ThumbTest, DeletingADetailDiskRemovesItsFileRecords) {
  disk("1", "1", "Summary", "Games");
  disk("2", "1", "Detail", "Games", "D");
  file("2", "1", "A.EXE");
  file("2", "1", "B.TXT");
  file("2", "1", "C.DOC");
  file("1", "2", "OTHER.TXT");  // another disk's file stays
  std::string mode_before, mode_after;
  std::vector<int> keys = cat(type("2\r1\r"), {word_of('d'), word_of('y'), kWordEsc});
  close();
  KeyScript::run(keys, [&](int n) {
    if (n == 0) mode_before = row(0);
    if (n == 6) mode_after = row(0);
  });
  EXPECT_EQ(brw_run(BRW_BY_DISK), 0);
  KeyScript::remove();
  EXPECT_NE(mode_before.find("0000006"), std::string::npos) << mode_before;
  EXPECT_NE(mode_after.find("0000002"), std::string::npos) << mode_after;
  EXPECT_EQ(titles("Idex1"), (std::vector<std::string>{"1/1/S/Summary", "1/2/R/OTHER.TXT"}));
}

// A write that fails while a detail disk is deleted, at its header or
// among its file records: the error box once, and the disk stays whole with
// every file record (the count on the mode line too).
TEST_F(ThumbTest, DeletingADetailDiskThatFailsKeepsItWhole) {
  disk("2", "1", "Detail", "Games", "D");
  file("2", "1", "A.EXE");
  file("2", "1", "B.TXT");
  file("2", "1", "C.DOC");
  close();
  const std::vector<std::string> before = titles("Idex1");
  for (const int64_t failing : {1, 10}) {
    SCOPED_TRACE("write " + std::to_string(failing) + " of the delete fails");
    FaultFileOps faults(file_ops_posix());
    std::string box, mode_at_box, mode_after;
    std::vector<int> keys = cat(type("2\r1\r"), {word_of('d'), word_of('y'), kWordEnter, kWordEsc});
    KeyScript::run(keys, [&](int n) {
      if (n == 5) {
        faults.reset();
        faults.fail_write(failing);
        file_ops_set(&faults);
      }
      if (n == 6) {
        box = row(4) + row(5);
        mode_at_box = row(0);
        file_ops_set(nullptr);
      }
      if (n == 7) mode_after = row(0);
    });
    EXPECT_EQ(brw_run(BRW_BY_DISK), 0);
    KeyScript::remove();
    file_ops_set(nullptr);
    EXPECT_NE(box.find("ERROR ERROR"), std::string::npos) << box;
    if (failing > 1) {
      EXPECT_EQ(mode_at_box.find("0000004"), std::string::npos) << "the header went first: " << mode_at_box;
    }
    EXPECT_NE(mode_after.find("0000004"), std::string::npos) << mode_after;
    EXPECT_EQ(titles("Idex1"), before);
  }
}

TEST_F(ThumbTest, EndsOfTheIndexAndUniqueMatch) {
  disk("1", "1", "Alpha", "Games");
  file("1", "1", "AAA.TXT");
  file("1", "1", "BBB.TXT");
  // M on a unique key walks to the end of the index.
  EXPECT_EQ(thumb(BRW_BY_DISK, cat(type("1\r1\r"), {word_of('m'), kWordEsc, kWordEsc})), 0);
  EXPECT_TRUE(saw("No more MATCHES -End of file ... <ESC> to continue"));
  // In file mode P on the first file record meets the beginning, then a new
  // file name is asked for.
  EXPECT_EQ(thumb(BRW_BY_FILENAME, cat(type("aaa.txt\r"), {word_of('p'), kWordEsc, kWordEsc})), 0);
  EXPECT_TRUE(saw("Beginning of File ...  <ESC> to conitinue"));
  EXPECT_TRUE(saw("Enter 'FILENAME'...     <ESC> cancel"));
  // N past the last file record meets the end; End and Home jump to the last
  // and first file of the index.
  std::string last, first;
  close();
  KeyScript::run(cat(type("aaa.txt\r"), {kWordEnd, kWordHome, word_of('n'), word_of('n'), kWordEsc, kWordEsc}),
                 [&](int n) {
                   messages_.push_back(row(23));
                   if (n == 9) last = win_row(cat_file_window, 3);
                   if (n == 10) first = win_row(cat_file_window, 3);
                 });
  EXPECT_EQ(brw_run(BRW_BY_FILENAME), 0);
  KeyScript::remove();
  EXPECT_NE(last.find("BBB.TXT"), std::string::npos) << last;
  EXPECT_NE(first.find("AAA.TXT"), std::string::npos) << first;
  EXPECT_TRUE(saw("End of File ...  <ESC> to continue"));
}

// Asking for a file name shows nothing of an earlier record: neither the
// file shown for the key before nor the share done that a detail run left
// on the frame.
TEST_F(ThumbTest, FileNamePromptStartsFromAnEmptyFileLine) {
  disk("1", "1", "Alpha", "Games", "D");
  file("1", "1", "AAA.TXT");
  win_printf(cat_file_window, -1, 0, clr_yellow, clr_blue, "\xCD\xCD\xB5 114%% Completed \xC6\xCD");
  win_puts(cat_file_window, 4, 3, clr_white, clr_blue, "OLD.DAT       00009999  01/01/90");
  std::vector<std::string> at_prompt;
  close();
  // The name, N to the end of the index, Esc there asks for the next name.
  KeyScript::run(cat(type("aaa.txt\r"), {word_of('n'), kWordEsc, kWordEsc}), [&](int n) {
    if (n == 0 || n == 10) at_prompt.push_back(win_row(cat_file_window, 0) + "|" + win_row(cat_file_window, 3));
  });
  EXPECT_EQ(brw_run(BRW_BY_FILENAME), 0);
  KeyScript::remove();
  ASSERT_EQ(at_prompt.size(), 2u);
  for (const std::string& seen : at_prompt) {
    EXPECT_EQ(seen.find("Completed"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("OLD.DAT"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("AAA.TXT"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("00001234"), std::string::npos) << seen;
  }
}

// The file-name key takes the twelve characters of a DOS name; more typed
// characters overwrite the last place instead of running past the buffer.
TEST_F(ThumbTest, FileNameKeyStaysInsideItsBuffer) {
  file("1", "1", "AAA.TXT");
  std::string key;
  close();
  KeyScript::run(cat(type("ABCDEFGH.IJKLMN\r"), {word_of('n'), kWordEsc}), [&](int n) {
    if (n == 16) key.assign(cat_fields.filename, strnlen(cat_fields.filename, sizeof cat_fields.filename));
  });
  EXPECT_EQ(brw_run(BRW_BY_FILENAME), 0);
  KeyScript::remove();
  EXPECT_EQ(key, "ABCDEFGH.IJN");  // the closest-match question was asked for this key
}

TEST_F(ThumbTest, EditedTitleIsStoredAndFoundUnderItsNewTitle) {
  disk("1", "1", "Old title", "Games");
  // Home, then typed characters overwrite the old title; Esc leaves the
  // field list.
  std::vector<int> keys = cat(type("1\r1\r"), {word_of('e'), kWordHome});
  keys = cat(keys, type("New title"));
  keys = cat(keys, {kWordEsc, word_of('m'), kWordEsc});
  EXPECT_EQ(thumb(BRW_BY_DISK, keys), 0);
  EXPECT_TRUE(saw("<M>odify this record ... ESC> to cnacel"));
  const auto all = titles("Idex3");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].substr(0, 6), "1/1/S/");
  EXPECT_EQ(all[0].substr(6, 9), "New title");
}

// An edit that cannot be stored (a full disk, a read-only catalogue) tells
// its cause in the error box before the edit's own message, and the record
// stays as it was.
TEST_F(ThumbTest, AnEditThatCannotBeStoredTellsItsCauseAndKeepsTheRecord) {
  disk("1", "1", "Old title", "Games");
  close();
  FaultFileOps faults(file_ops_posix());
  std::vector<int> keys = cat(type("1\r1\r"), {word_of('e'), kWordHome});
  keys = cat(keys, type("New title"));
  keys = cat(keys, {kWordEsc, word_of('m'), kWordEnter, kWordEnter, kWordEsc});
  const int m_key = 16;  // the M that stores the change
  std::string box, message;
  KeyScript::run(keys, [&](int n) {
    if (n == m_key) {
      faults.reset();
      faults.disk_full_after(0);
      file_ops_set(&faults);
    }
    if (n == m_key + 1) box = row(4) + row(5);
    if (n == m_key + 2) {
      message = row(23);
      file_ops_set(nullptr);
    }
  });
  EXPECT_EQ(brw_run(BRW_BY_DISK), 0);
  KeyScript::remove();
  file_ops_set(nullptr);
  EXPECT_NE(box.find("Disk full ..Nothing was stored"), std::string::npos) << box;
  EXPECT_NE(message.find("Error in modifying this record ...Press any key"), std::string::npos) << message;
  const auto all = titles("Idex3");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].substr(6, 9), "Old title");
}

// After M the record just modified stays on screen, and the commands go on
// from it: N then shows the record after it. (The update leaves the index
// on the entry that followed the record's old one.)
TEST_F(ThumbTest, ModifiedRecordStaysOnScreenAndNextGoesOnFromIt) {
  struct Shown {
    std::string line, comment;  // the disk's row 1 or the file line; the Comments window
  };
  struct Case {
    const char* name;
    int kind;
    std::vector<int> key, edit;
    Shown after_modify, after_next;
  };
  const Case cases[] = {
      {"disk title", BRW_BY_DISK, type("7\r1\r"), cat({kWordHome}, type("Changed title")), {"Changed title", ""},
       {"Eight", ""}},
      {"file comment", BRW_BY_FILENAME, type("aaa.txt\r"), type("Kept note"), {"AAA.TXT", "Kept note"},
       {"BBB.TXT", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (db_) close();
    ASSERT_EQ(cat_create(), 0);
    ASSERT_EQ(cat_open(), 0);
    db_ = cat_handles.cat_db;
    disk("7", "1", "Seven", "Games", "D");
    disk("8", "1", "Eight", "Games");
    file("7", "1", "AAA.TXT");
    file("7", "1", "BBB.TXT");
    std::vector<int> keys = cat(cat(c.key, {word_of('e')}), c.edit);
    keys = cat(keys, {kWordEsc, word_of('m'), word_of('n'), kWordEsc});
    const int after_m = static_cast<int>(keys.size()) - 2, after_n = after_m + 1;  // the key waits
    const bool files = c.kind == BRW_BY_FILENAME;
    Shown at_m, at_n;
    close();
    KeyScript::run(keys, [&](int n) {
      const Shown now{files ? win_row(cat_file_window, 3) : info_row(1), win_row(cat_comment_window, 1)};
      if (n == after_m) at_m = now;
      if (n == after_n) at_n = now;
    });
    EXPECT_EQ(brw_run(c.kind), 0);
    KeyScript::remove();
    for (const auto& [seen, want] : {std::pair{at_m, c.after_modify}, std::pair{at_n, c.after_next}}) {
      EXPECT_NE(seen.line.find(want.line), std::string::npos) << seen.line;
      if (!want.comment.empty()) {
        EXPECT_NE(seen.comment.find(want.comment), std::string::npos) << seen.comment;
      }
    }
  }
}

TEST_F(ThumbTest, EscAtTheModifyQuestionStoresNothing) {
  disk("1", "1", "Kept", "Games");
  std::vector<int> keys = cat(type("1\r1\r"), {word_of('e')});
  keys = cat(keys, type("Changed"));
  keys = cat(keys, {kWordEsc, kWordEsc});
  EXPECT_EQ(thumb(BRW_BY_DISK, keys), 0);
  EXPECT_EQ(titles("Idex1"), (std::vector<std::string>{"1/1/S/Kept"}));
}

TEST_F(ThumbTest, EmptyCatalogueIsRefused) {
  EXPECT_EQ(thumb(BRW_BY_CATEGORY, {word_of('x'), kWordEsc}), 0);
  EXPECT_TRUE(saw("Database is EMPTY ... Cannot perform this service. <ESC> to continue"));
}

// Print menu: "Type" items are chosen by their hot letters.
TEST_F(ThumbTest, EntireRecordPrintsTheListingAndComesBackToTheSameRecord) {
  disk("1", "1", "Alpha", "Games", "D");
  file("1", "1", "AAA.TXT");
  disk("2", "1", "Beta", "Games");
  std::string after;
  close();
  KeyScript::run(cat(type("1\r1\r"), {word_of('r'), word_of('e'), kWordEnter, word_of('n'), kWordEsc, kWordEsc}),
                 [&](int n) {
                   messages_.push_back(row(23));
                   if (n == 8) after = info_row(1);
                 });
  EXPECT_EQ(brw_run(BRW_BY_DISK), 0);
  KeyScript::remove();
  const std::string bytes = plat_prn_captured();
  EXPECT_NE(bytes.find("Alpha"), std::string::npos);
  EXPECT_NE(bytes.find("AAA.TXT"), std::string::npos);
  EXPECT_EQ(bytes.find('\f'), std::string::npos);  // no form feed
  // N after the listing steps from the same record to the next disk.
  EXPECT_NE(after.find("Beta"), std::string::npos) << after;
}

// The Type menu's hot letters: A prints the alignment pattern and the menu
// stays for another choice, C closes it; nothing else is printed.
TEST_F(ThumbTest, AlignmentAndCancelByTheirHotLetters) {
  label_type = 0;
  disk("3", "1", "Gamma", "Games");
  std::vector<std::string> menu_after_alignment;
  close();
  KeyScript::run(cat(type("3\r1\r"), {word_of('r'), word_of('a'), kWordEnter, word_of('c'), kWordEsc}),
                 [&](int n) {
                   if (n == 7)
                     for (int r = 3; r <= 9; ++r) menu_after_alignment.push_back(row(r).substr(4, 18));
                 });
  EXPECT_EQ(brw_run(BRW_BY_DISK), 0);
  KeyScript::remove();
  const std::string bytes = plat_prn_captured();
  EXPECT_NE(bytes.find(std::string(34, 'X')), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("Gamma"), std::string::npos) << "no label, no listing";
  // The menu, 18 columns at (4, 3), its items as they are from column 6; the
  // corners of the shadow show the Disk Information window below.
  const std::vector<std::string> menu = {
      "?\xDA\xC4\xC4\xC4\xB4 Type \xC3\xC4\xC4\xC4\xC4\xBF",
      "\xDB\xB3" "Label          \xB3",
      "\xDB\xB3" "Label Alignment\xB3",
      "\xDB\xB3" "Entire Record  \xB3",
      "\xDB\xB3" "Cancel         \xB3",
      "\xDB\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9",
      "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB?",
  };
  ASSERT_EQ(menu_after_alignment.size(), menu.size());
  for (size_t r = 0; r < menu.size(); ++r) {
    SCOPED_TRACE(r);
    // The first cell of the top row and the last of the bottom row lie over
    // whatever is behind the menu.
    const size_t from = r == 0 ? 1 : 0, n = r + 1 == menu.size() ? 17 : 18 - from;
    EXPECT_EQ(menu_after_alignment[r].substr(from, n), menu[r].substr(from, n));
  }
}

TEST_F(ThumbTest, EditAfterALabelWritesBackTheRecordOnScreen) {
  label_type = 1;  // a 3.5-inch label reads the disk's file records
  disk("1", "1", "Detail disk", "Games", "D", "Subj");
  file("1", "1", "AAA.TXT");
  std::vector<int> keys = cat(type("1\r1\r"), {word_of('r'), word_of('l'), kWordEnter, word_of('e'), kWordEsc,
                                               word_of('m'), kWordEsc});
  EXPECT_EQ(thumb(BRW_BY_DISK, keys), 0);
  label_type = 0;
  EXPECT_NE(plat_prn_captured().find("AAA.TXT"), std::string::npos);
  // The disk record keeps its own fields (file records sort before it).
  EXPECT_EQ(titles("Idex1"), (std::vector<std::string>{"1/1/R/AAA.TXT", "1/1/D/Detail disk"}));
  DbHandle* db = db_open(db_base_name);
  IndexHandle* idx = idx_lookup(db, "Idex1");
  const char* key[] = {"1", "1", "H", nullptr};
  ASSERT_EQ(idx_find(db, idx, key), kFoundExact);
  ASSERT_EQ(cat_load_record(db, idx, &cat_fields), 1);
  EXPECT_STREQ(cat_fields.disk_cat, "Games");
  EXPECT_STREQ(cat_fields.disk_sub, "Subj");
  EXPECT_STREQ(cat_fields.header, "H");
  db_close(db);
}

// A label printed from the browser with the pdf: sink becomes a PDF of the
// mailing-label stock holding the disk shown.
TEST_F(ThumbTest, LabelFromTheBrowserBecomesAPdf) {
  disk("4", "2", "Pdf title", "Games");
  app_pdf_install();
  plat_prn_capture(false);
  const std::string pdf = root_ + "/label.pdf";
  plat_prn_set_sink("pdf:" + pdf);
  label_type = 0;
  EXPECT_EQ(thumb(BRW_BY_DISK, cat(type("4\r2\r"), {word_of('r'), word_of('l'), kWordEnter, kWordEsc})), 0);
  plat_prn_set_sink("");
  ASSERT_EQ(pdf_test::page_count(pdf), 1);
  const std::string text = pdf_test::run("pdftotext -layout " + pdf_test::shell_quoted(pdf) + " -");
  EXPECT_NE(text.find("Pdf title"), std::string::npos) << text;
}

}  // namespace
