/*
 * Tests the catalogue's schema and opening code against a real engine working in the fixture's
 * temporary drive D:. The tests build catalogues, reopen them and compare field tables, index
 * order, loaded records and screen text. Calls that stop for a key need their KeyScript set up
 * beforehand, because the screen is captured inside the key wait, while the message is still
 * showing. The working fields, the open handles, the data path and the directory maker hook are
 * global, so tests that change the hook put it back themselves.
 */
#include <cstring>
#include <set>

#include "flows/cat_error.h"
#include "catalog_fixture.h"
#include "flows/cat_fields.h"
#include "flows/cat_open.h"
#include "platform/file_ops.h"
#include "screen/kbd.h"

namespace {

using CatSchemaTest = CatalogTest;

std::vector<std::string> paths_made;
// Stands in for the directory maker: it notes the path and reports success with 0, but creates
// nothing on disk. A test using it must see to it that the directory is already there.
int record_path(const char* path) {
  paths_made.emplace_back(path);
  return 0;
}
// Screen row 9 each time the directory maker runs (the offer dialog's row 2).
std::string row9_at_make;
// Takes its picture of the screen from inside the maker call, since the "Please wait" text is
// shown while no key is awaited and a KeyScript look would miss it.
int look_at_row9(const char* path) {
  row9_at_make = CatalogTest::row(9);
  return record_path(path);
}

// Walks the engine's null-terminated name list in the order it is given; a null list yields an
// empty vector.
std::vector<std::string> index_names(DbHandle* db) {
  std::vector<std::string> out;
  for (const char* const* n = db_index_names(db); n && *n; ++n) out.emplace_back(*n);
  return out;
}

TEST_F(CatSchemaTest, FieldTablesFollowTheSchemaOrder) {
  const char* const expected[] = {"diskno",   "disktray", "disktitle", "disk_cat", "disk_sub", "datemo",
                                  "dateda",   "dateyr",   "volumeid",  "no_files", "no_dir",   "used",
                                  "avail",    "filename", "type",      "date",     "time",     "size",
                                  "read",     "hidden",   "system",    "archive",  "labeldate", "comment1",
                                  "comment2", "header",   "rec_type"};
  for (int i = 0; i < kCatFieldCount; ++i) EXPECT_STREQ(cat_field_names[i], expected[i]) << i;
  // The tables carry a null entry after the last field. The names are handed to db_create without
  // a count, so the terminator marks where they end.
  EXPECT_EQ(cat_field_names[kCatFieldCount], nullptr);
  EXPECT_EQ(cat_field_table[kCatFieldCount], nullptr);
  // Spot checks at the first, a middle and the last position tie the pointer table to the struct
  // members; an entry inserted in just one of the tables would shift these.
  EXPECT_EQ(cat_field_table[0], cat_fields.diskno);
  EXPECT_EQ(cat_field_table[13], cat_fields.filename);
  EXPECT_EQ(cat_field_table[26], cat_fields.rec_type);
  // Every buffer takes its longest value; the numbers take any 32-bit decimal.
  const int longest[] = {3, 3, 30, 15, 15, 2, 2, 2, 12, 5, 5, 10, 10, 12, 9, 8, 8, 8, 1, 1, 1, 1, 8, 55, 55, 1, 1};
  // Strictly greater, because the terminating zero needs a byte too: a file name of 12 characters
  // needs a buffer of at least 13.
  for (int i = 0; i < kCatFieldCount; ++i) EXPECT_GT(cat_field_sizes[i], longest[i]) << cat_field_names[i];
  // The longest 32-bit decimal is -2147483648, 11 characters, which makes 12 bytes with the
  // terminator.
  EXPECT_GE(static_cast<int>(sizeof cat_fields.used), 12);
}

TEST_F(CatSchemaTest, CreateMakesTheDirectoriesAndElevenIndexesInOrder) {
  // The list outlives a single test, so it is emptied before each use.
  paths_made.clear();
  cat_set_make_path(&record_path);
  cat_set_data_path("D:\\CAT\\DATA");
  // The recording maker leaves the disk alone, so the directory is made here through the host
  // path; without it the files would have nowhere to go.
  std::filesystem::create_directories(host("CAT/DATA"));
  ASSERT_EQ(cat_create(), 0);
  // The maker gets the full path in one call, not one call for each level.
  EXPECT_EQ(paths_made, std::vector<std::string>{"D:\\CAT\\DATA"});
  EXPECT_TRUE(file_ops()->exists(data_file()));
  EXPECT_TRUE(file_ops()->exists(index_file()));
  // The last index made was the 11th.
  EXPECT_NE(win_row(util_status_window, 1).find("Making Index 11"), std::string::npos);

  // A bare drive makes no directories.
  paths_made.clear();
  cat_set_data_path("D:");
  ASSERT_EQ(cat_create(), 0);
  EXPECT_TRUE(paths_made.empty());
  // A null pointer brings the default maker back. The fixture does not reset the hook, so leaving
  // it set would carry over into later tests.
  cat_set_make_path(nullptr);

  // The default maker creates what is missing and says when it cannot.
  cat_set_data_path("D:\\NEW\\DEEP\\ER");
  ASSERT_EQ(cat_create(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(host("NEW/DEEP/ER")));
  EXPECT_TRUE(file_ops()->exists(data_file()));
  // An ordinary file named PLAIN blocks the path: no directory SUB can be made below it.
  write_file("PLAIN", 10);
  cat_set_data_path("D:\\PLAIN\\SUB");
  std::string msg;
  KeyScript::run({kWordEnter}, [&](int) { msg = row(23); });
  EXPECT_EQ(cat_create(), -1);
  EXPECT_TRUE(KeyScript::done());
  EXPECT_NE(msg.find("Path not found/Unable to create directory ..."), std::string::npos) << msg;

  // The indexes are defined in the fixed order: each new one heads the list.
  DbHandle* db = db_create("D:\\ORDER", 0, cat_field_names);
  ASSERT_NE(db, nullptr);
  ASSERT_EQ(cat_create_indexes(db), 0);
  // Newest first, so this reads as the creation order backwards: Idex1 was made first and Idex5
  // last. The physical index stands at the end because the database has it before any other is
  // defined.
  const std::vector<std::string> expected = {"Idex5",  "Idex3", "Idex2",  "Idex8", "Idex4",  "Idex7a",
                                             "Idex7",  "Idex6a", "Idex6", "Idex1a", "Idex1", "Physical Index"};
  EXPECT_EQ(index_names(db), expected);
  db_close(db);

  // Reopened, the catalogue has every index and every handle is filled.
  cat_set_data_path("D:\\CAT\\DATA");
  ASSERT_EQ(cat_open(), 0);
  const std::vector<std::string> got = index_names(cat_handles.cat_db);
  // Compared as sets: what matters after reopening is that the same twelve names are present, not
  // their order in the list.
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), std::set<std::string>(expected.begin(), expected.end()));
  // This array and the names below run in parallel, and each must hold kCatIndexCount entries, or
  // the loop reads past the end or pairs a handle with the wrong name.
  IndexHandle* const handles[] = {cat_handles.idex1,  cat_handles.idex1a, cat_handles.idex2, cat_handles.idex3,
                                  cat_handles.idex4,  cat_handles.idex5,  cat_handles.idex6, cat_handles.idex6a,
                                  cat_handles.idex7,  cat_handles.idex7a, cat_handles.idex8};
  const char* const names[] = {"Idex1", "Idex1a", "Idex2",  "Idex3", "Idex4", "Idex5",
                               "Idex6", "Idex6a", "Idex7", "Idex7a", "Idex8"};
  for (int i = 0; i < kCatIndexCount; ++i) {
    ASSERT_NE(handles[i], nullptr) << names[i];
    EXPECT_STREQ(idx_name(handles[i]), names[i]);
  }
  // cat_open leaves the database open in the global handles, so the caller has to close it.
  db_close(cat_handles.cat_db);
}

TEST_F(CatSchemaTest, CreateShowsEachIndexNumberInTheStatusWindow) {
  std::vector<std::string> seen;
  DbHandle* db = db_create(db_base_name, 0, cat_field_names);
  ASSERT_NE(db, nullptr);
  // The status line of the index about to be made is there when the engine
  // reports the first record of its build.
  add(db, "1", "1", "H", "S");
  // A static can be reached from a lambda without captures, which is what lets it be passed as a
  // plain callback. It is assigned separately so that a repeated run points at the new vector.
  static std::vector<std::string>* out;
  out = &seen;
  db_set_progress([](int32_t) {
    const std::string line = CatalogTest::win_row(util_status_window, 1);
    // Fifteen characters are just enough for "Making Index 11". Were "Making" absent, find would
    // give npos and substr would throw, so a missing line cannot pass unnoticed.
    out->push_back(line.substr(line.find("Making"), 15));
  });
  ASSERT_EQ(cat_create_indexes(db, util_index_progress), 0);
  // The callback writes through a pointer to the local vector, so it is taken off before that
  // vector goes away.
  db_set_progress(nullptr);
  db_close(db);
  // One record in the database and eleven indexes built over it give eleven reports, one per
  // index.
  ASSERT_EQ(seen.size(), 11u);
  for (int n = 1; n <= 11; ++n) {
    const std::string want = "Making Index " + std::to_string(n);
    EXPECT_EQ(seen[static_cast<size_t>(n - 1)].substr(0, want.size()), want);
  }
}

TEST_F(CatSchemaTest, OpenRefusesACatalogueWithAnIndexMissing) {
  ASSERT_EQ(cat_create(), 0);
  // Rebuild the index file without Idex4, as an interrupted rebuild leaves it.
  DbHandle* db = db_open(db_base_name);
  ASSERT_NE(db, nullptr);
  // Starts a new index file for the open database, so the loop below has to define again each
  // index that is wanted.
  ASSERT_EQ(db_new_index_file(db, 512, 1), 1);
  for (const CatIndexDef& def : cat_index_defs) {
    if (std::strcmp(def.name, "Idex4") != 0) {
      ASSERT_EQ(idx_create(db, def.name, def.fields), 1) << def.name;
    }
  }
  db_close(db);

  std::string text;
  KeyScript::run({kWordEnter}, [&](int) { text = row(5); });
  EXPECT_EQ(cat_open(), -1);
  EXPECT_TRUE(KeyScript::done());
  EXPECT_NE(text.find("Use of UNKNOWN index name or File is Empty .."), std::string::npos) << text;
  // A refused open leaves null handles behind, even though part of the indexes could be found.
  EXPECT_EQ(cat_handles.cat_db, nullptr);
  EXPECT_EQ(cat_handles.idex1, nullptr);
  // The database was closed again: it opens without "in use".
  db = db_open(db_base_name);
  EXPECT_NE(db, nullptr) << db_errno;
  if (db) db_close(db);

  // With no catalogue at all the engine's reason is shown.
  cat_set_data_path("D:\\NONE");
  // Setting a script again restarts its key count at 0, so the second box gets its own Enter.
  KeyScript::run({kWordEnter}, [&](int) { text = row(5); });
  EXPECT_EQ(cat_open(), -1);
  EXPECT_NE(text.find("File not found .."), std::string::npos) << text;
}

TEST_F(CatSchemaTest, IndexesOrderRecordsByTheirKeys) {
  ASSERT_EQ(cat_create(), 0);
  DbHandle* db = db_open(db_base_name);
  ASSERT_NE(db, nullptr);
  add(db, "9", "1", "H", "S");
  add(db, "10", "2", "H", "D");
  add(db, "10", "2", "", "R", "B.TXT");
  add(db, "10", "1", "H", "S");
  add(db, "10", "2", "", "R", "A.TXT");
  // Closed first because records_in opens the catalogue itself for each index it walks.
  db_close(db);

  // Disk numbers compare as text (10 before 9), then tray, then header.
  std::vector<std::string> by_disk = records_in("Idex1");
  ASSERT_EQ(by_disk.size(), 5u);
  EXPECT_EQ(by_disk[0], "10/1/H/S/");
  // The two file records have the same disk, tray and header, so their order between themselves is
  // left open. They precede 10/2/H/D because an empty header sorts before "H".
  EXPECT_EQ(std::set<std::string>(by_disk.begin() + 1, by_disk.begin() + 3),
            (std::set<std::string>{"10/2//R/A.TXT", "10/2//R/B.TXT"}));
  EXPECT_EQ(by_disk[3], "10/2/H/D/");
  EXPECT_EQ(by_disk[4], "9/1/H/S/");
  // File records (empty header) come before every header record.
  const std::vector<std::string> by_header = records_in("Idex8");
  ASSERT_EQ(by_header.size(), 5u);
  // In "10/2//R/A.TXT" the header would start at offset 5; as it is empty, the slash after it and
  // the record type stand there. A header record would show "H" at that place.
  EXPECT_EQ(by_header[0].substr(5, 2), "/R");
  EXPECT_EQ(by_header[1].substr(5, 2), "/R");
  for (size_t i = 2; i < 5; ++i) EXPECT_NE(by_header[i].find("/H/"), std::string::npos) << by_header[i];
  // Empty file names first, D before S; then the names.
  const std::vector<std::string> by_name = records_in("Idex4");
  ASSERT_EQ(by_name.size(), 5u);
  // Positions 1 and 2 are not checked: both are S records with an empty file name.
  EXPECT_EQ(by_name[0], "10/2/H/D/");
  EXPECT_EQ(by_name[3], "10/2//R/A.TXT");
  EXPECT_EQ(by_name[4], "10/2//R/B.TXT");
}

TEST_F(CatSchemaTest, LoadRecordFillsTheFieldsItHas) {
  // A database with only the first five fields.
  const char* const five[] = {"diskno", "disktray", "disktitle", "disk_cat", "disk_sub", nullptr};
  DbHandle* db = db_create(db_base_name, 0, five);
  ASSERT_NE(db, nullptr);
  const char* const values[] = {"7", "2", "Games", "FUN", "ARCADE"};
  ASSERT_EQ(db_add(db, nullptr, values), 1);
  IndexHandle* phys = idx_lookup(db, kPhysicalIndexName);
  ASSERT_NE(phys, nullptr);
  // Marks each buffer with old content, so that a field the database lacks must be actively
  // emptied to pass; one merely skipped would still hold "z".
  for (int i = 0; i < kCatFieldCount; ++i) std::strcpy(cat_field_table[i], "z");
  ASSERT_EQ(idx_first(db, phys), 1);
  ASSERT_EQ(cat_load_record(db, phys, &cat_fields), 1);
  EXPECT_STREQ(cat_fields.diskno, "7");
  EXPECT_STREQ(cat_fields.disktitle, "Games");
  EXPECT_STREQ(cat_fields.disk_sub, "ARCADE");
  for (int i = 5; i < kCatFieldCount; ++i) EXPECT_STREQ(cat_field_table[i], "") << cat_field_names[i];
  // Past the last record the index state comes back unchanged.
  EXPECT_EQ(idx_next(db, phys), -3);
  EXPECT_EQ(cat_load_record(db, phys, &cat_fields), -3);
  db_close(db);
}

TEST_F(CatSchemaTest, LoadRecordLeavesOverlongRecordsEmptyAndCutsLongValues) {
  ASSERT_EQ(cat_create(), 0);
  DbHandle* db = db_open(db_base_name);
  ASSERT_NE(db, nullptr);
  const std::string long_value(700, 'L');
  const std::string title(40, 'T');  // longer than the title buffer
  // db_add takes one string pointer per field, so unused fields point at an empty string. The
  // vector holds bare pointers: long_value and title must live until the adds are done.
  std::vector<const char*> values(kCatFieldCount, "");
  values[0] = "1";
  values[23] = long_value.c_str();  // comment1: in no index key
  ASSERT_EQ(db_add(db, nullptr, values.data()), 1);
  values[0] = "2";
  values[2] = title.c_str();
  // Emptied again so that the second record is overlong in its title alone, which separates
  // cutting a value from dropping a record.
  values[23] = "";
  ASSERT_EQ(db_add(db, nullptr, values.data()), 1);
  IndexHandle* phys = idx_lookup(db, kPhysicalIndexName);
  ASSERT_EQ(idx_first(db, phys), 1);
  std::strcpy(cat_fields.diskno, "x");
  // The overlong record still reports 1, so a walk through the index goes on past it, but the
  // fields come back empty instead of keeping the "x" planted above.
  EXPECT_EQ(cat_load_record(db, phys, &cat_fields), 1);
  EXPECT_STREQ(cat_fields.diskno, "");
  EXPECT_STREQ(cat_fields.comment1, "");
  ASSERT_EQ(idx_next(db, phys), 1);
  EXPECT_EQ(cat_load_record(db, phys, &cat_fields), 1);
  EXPECT_STREQ(cat_fields.diskno, "2");
  // Of the 40 characters stored, 30 fit the title buffer; the rest is cut and the record still
  // counts as loaded.
  EXPECT_EQ(std::string(cat_fields.disktitle), std::string(30, 'T'));
  db_close(db);
}

TEST_F(CatSchemaTest, CheckDatabaseOffersToCreateAMissingCatalogue) {
  struct Case {
    char answer;
    int result;
  };
  cat_set_make_path(&look_at_row9);
  // The order matters: the refusal must leave no catalogue, so that the second round meets the
  // same missing file before creating it.
  for (const Case& c : {Case{'n', -1}, Case{'Y', 0}}) {
    SCOPED_TRACE(c.answer);
    std::string box, offer, creating;
    const int beeps = headless_beeps();
    // The error box, an answer that is no answer, then the answer.
    KeyScript::run({kWordEnter, word_of('q'), word_of(c.answer)}, [&](int n) {
      if (n == 0) box = row(5);
      // Row 9 fills 80 columns and the bar adds one, so row 10 starts at offset 81 of the joined
      // text.
      if (n == 1) offer = row(9) + "|" + row(10);
    });
    EXPECT_EQ(cat_check_database(), c.result);
    EXPECT_TRUE(KeyScript::done());
    EXPECT_NE(box.find("File not found .."), std::string::npos) << box;
    // Centred in the 56 columns of the dialog, whose left edge is at 40 - 28.
    const std::string exists = "D:\\KORVIL\\korvil.db does not exist.";
    const std::string ask = "Do you wish to create? <Y/N>";
    // The text has 35 characters, so (56 - 35) / 2 = 10 and it starts at column 12 + 10 = 22. The
    // question below has 28, which gives 14 and offset 81 + 12 + 14 = 107.
    EXPECT_EQ(offer.substr(12 + (56 - exists.size()) / 2, exists.size()), exists) << offer;
    EXPECT_EQ(offer.substr(81 + 12 + (56 - ask.size()) / 2, ask.size()), ask) << offer;
    // The maker runs just in the round answered with Y; after a refusal there is no captured row
    // to compare.
    if (c.result == 0) {
      const std::string creating = "Creating D:\\KORVIL\\korvil Please wait ...";
      EXPECT_EQ(row9_at_make.substr(12 + (56 - creating.size()) / 2, creating.size()), creating) << row9_at_make;
    }
    EXPECT_GE(headless_beeps(), beeps + 2);  // at least the box's bell, twice
    EXPECT_EQ(file_ops()->exists(data_file()), c.result == 0);
    EXPECT_EQ(win_depth, 0);
  }
  cat_set_make_path(nullptr);
  EXPECT_EQ(cat_check_database(), 0);  // now it opens, no question
}

TEST_F(CatSchemaTest, CheckDatabaseNeverOffersToReplaceADamagedCatalogue) {
  ASSERT_EQ(cat_create(), 0);
  std::string host_name;
  ASSERT_EQ(dos_to_host(data_file(), &host_name), 0);
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before the catalogue is checked.
  std::ofstream(host_name, std::ios::binary | std::ios::trunc) << "not a catalogue";
  std::string box;
  // A single key is scripted: a question after the error box would find the script used up and
  // fail the test.
  KeyScript::run({kWordEnter}, [&](int) { box = row(5); });
  EXPECT_EQ(cat_check_database(), -1);
  EXPECT_TRUE(KeyScript::done());  // the error box only, no question
  EXPECT_EQ(box.find("Unknown Error"), std::string::npos) << box;
  std::ifstream in(host_name, std::ios::binary);
  // The damaged file must keep its exact bytes, as something might still be recovered from it.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a catalogue");
}

TEST_F(CatSchemaTest, OfferCreateWithoutAWindowIsNotSuccess) {
  // With no slot left the dialog cannot be built, so the message comes on row 23 instead of in a
  // window.
  fill_window_slots();
  std::string msg;
  KeyScript::run({kWordEnter}, [&](int) { msg = row(23); });
  // Zero would tell the caller that a catalogue is ready, when the user was not even asked.
  EXPECT_EQ(cat_offer_create(), -1);
  EXPECT_TRUE(KeyScript::done());
  EXPECT_NE(msg.find("OUT OF MEMORY ... Press any key"), std::string::npos) << msg;
  EXPECT_FALSE(file_ops()->exists(data_file()));
}

TEST_F(CatSchemaTest, AddRecordReportsAFailureThroughTheErrorBox) {
  ASSERT_EQ(cat_create(), 0);
  DbHandle* db = db_open(db_base_name);
  ASSERT_NE(db, nullptr);
  // The handle is closed on purpose and then used as a stale value, which the engine has to
  // recognise and refuse.
  db_close(db);
  std::string text;
  KeyScript::run({kWordEnter}, [&](int) { text = row(5); });
  cat_clear_fields();
  EXPECT_FALSE(cat_add_record(db));  // no longer open
  EXPECT_NE(text.find("Not a valid database handle .."), std::string::npos) << text;
}

}  // namespace
