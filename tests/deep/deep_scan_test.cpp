// Reading below the root: the SHA-256 of images, archive members through
// libarchive (every kind the deep reading promises, nested archives, damage,
// limits), and the walk of sub-directories on host directories and FAT
// images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../fatdrive/fat_image.h"
#include "arc_make.h"
#include "catalog/deep_scan.h"
#include "catalog/deep_sha256.h"
#include "platform/dos_dir.h"
#include "platform/dos_path.h"

namespace {

namespace fs = std::filesystem;
using arc_test::Member;

TEST(Sha256Test, KnownDigestsWholeAndInPieces) {
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // The processor's SHA instructions (where it has them) and the portable code.
  for (const bool portable : {false, true})
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.size());
    SCOPED_TRACE(portable || !sha256_accelerated() ? "portable" : "SHA instructions");
    sha256_force_portable(portable);
    Sha256 whole;
    whole.update(c.input.data(), c.input.size());
    EXPECT_EQ(whole.hex(), c.digest);
    // Pieces of 1, 63, 64 and 65 bytes cross every block boundary.
    Sha256 pieces;
    size_t at = 0;
    for (size_t step = 1; at < c.input.size(); step = step % 67 + 62) {
      const size_t n = std::min(step, c.input.size() - at);
      pieces.update(c.input.data() + at, n);
      at += n;
    }
    EXPECT_EQ(pieces.hex(), c.digest);
    sha256_force_portable(false);
  }
}

// An archive held in memory.
class Bytes : public ArcSource {
 public:
  explicit Bytes(std::string b) : b_(std::move(b)) {}
  bool read_at(int64_t offset, void* buf, size_t n, size_t* got) override {
    *got = offset < static_cast<int64_t>(b_.size()) ? std::min(n, b_.size() - static_cast<size_t>(offset)) : 0;
    if (*got) std::memcpy(buf, b_.data() + offset, *got);
    return true;
  }
  int64_t size() override { return static_cast<int64_t>(b_.size()); }

 private:
  std::string b_;
};

class DeepScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kdXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    dos_reset_drives();
  }
  void TearDown() override {
    dos_reset_drives();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // An archive's bytes, written by libarchive.
  std::string archive(const char* format, const char* filter, const std::vector<Member>& members) {
    const std::string p = dir_ + "/arc.tmp";
    arc_test::write_archive(p, format, filter, members);
    return arc_test::read_all(p);
  }
  DeepScan list(const std::string& bytes, const std::string& path, DeepLimits limits = {}) {
    DeepScan scan;
    ArcBudget budget{&limits, &scan};
    Bytes src(bytes);
    arc_list(src, path, 1, &budget);
    return scan;
  }
  static std::map<std::string, const DeepEntry*> by_path(const DeepScan& s) {
    std::map<std::string, const DeepEntry*> m;
    for (const DeepEntry& e : s.entries) m[e.path] = &e;
    return m;
  }
  std::string dir_;
};

const std::vector<Member> kMembers = {
    {"DOC/", "", true}, {"DOC/README.TXT", std::string(300, 'r')}, {"GAME.EXE", std::string(1000, 'g')}};

// Every kind: the members with their paths, sizes and dates, and the
// compressed size where the archive's directory keeps it.
TEST_F(DeepScanTest, MembersOfEveryReadableKind) {
  uint16_t date = 0, time = 0;
  dos_pack_host_time(arc_test::kStamp, &date, &time);
  const struct {
    const char* name;
    const char* format;
    const char* filter;
    bool csize;
  } cases[] = {
      {"\\A.ZIP", "zip", nullptr, true},    {"\\A.7Z", "7zip", nullptr, false},
      {"\\A.TAR", "ustar", nullptr, false}, {"\\A.TGZ", "ustar", "gzip", false},
      {"\\A.TAR.BZ2", "ustar", "bzip2", false}, {"\\A.TXZ", "ustar", "xz", false},
      {"\\A.LZH", nullptr, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Member> members = kMembers;
    // The hand-made lha archive holds files only.
    if (!c.format) members.erase(members.begin());
    const std::string bytes = c.format ? archive(c.format, c.filter, members) : arc_test::lha_stored(members);
    const DeepScan s = list(bytes, c.name);
    EXPECT_TRUE(s.notes.empty()) << s.notes[0];
    auto m = by_path(s);
    const std::string readme = std::string(c.name) + ":DOC/README.TXT";
    ASSERT_TRUE(m.count(readme)) << s.entries.size();
    EXPECT_EQ(m[readme]->name, "README.TXT");
    EXPECT_EQ(m[readme]->size, 300u);
    EXPECT_EQ(m[readme]->date, date);
    EXPECT_EQ(m[readme]->time, time);
    EXPECT_FALSE(m[readme]->directory);
    ASSERT_TRUE(m.count(std::string(c.name) + ":GAME.EXE"));
    if (c.format) {
      ASSERT_TRUE(m.count(std::string(c.name) + ":DOC"));
      EXPECT_TRUE(m[std::string(c.name) + ":DOC"]->directory);
    }
    if (c.csize) {
      EXPECT_GT(m[readme]->csize, 0);
      EXPECT_LE(m[readme]->csize, 300);
    } else {
      EXPECT_EQ(m[readme]->csize, -1);
    }
  }
}

// A single compressed file is one member named after the archive.
TEST_F(DeepScanTest, SingleCompressedFileIsOneMember) {
  const DeepScan s = list(archive("raw", "gzip", {{"data", "hello"}}), "\\NOTES.TXT.GZ");
  ASSERT_EQ(s.entries.size(), 1u);
  EXPECT_EQ(s.entries[0].path, "\\NOTES.TXT.GZ:NOTES.TXT");
}

// Archives inside archives are read down to the nesting limit; an archive
// kind that cannot be read is listed as a file and noted.
TEST_F(DeepScanTest, NestedArchivesAndUnreadableKinds) {
  const std::string inner = archive("zip", nullptr, {{"DEEP.TXT", "d"}});
  const std::string middle = archive("ustar", "gzip", {{"INNER.ZIP", inner}, {"OLD.ARJ", "arj?"}});
  const std::string outer = archive("zip", nullptr, {{"MIDDLE.TGZ", middle}});
  DeepScan s = list(outer, "\\OUTER.ZIP");
  auto m = by_path(s);
  EXPECT_TRUE(m.count("\\OUTER.ZIP:MIDDLE.TGZ:INNER.ZIP:DEEP.TXT"));
  ASSERT_TRUE(m.count("\\OUTER.ZIP:MIDDLE.TGZ:OLD.ARJ"));
  EXPECT_EQ(m["\\OUTER.ZIP:MIDDLE.TGZ:OLD.ARJ"]->note, "archive kind not readable");
  ASSERT_EQ(s.notes.size(), 1u);
  EXPECT_NE(s.notes[0].find("OLD.ARJ: an archive of a kind that cannot be read"), std::string::npos);

  DeepLimits shallow;
  shallow.max_archive_depth = 2;
  s = list(outer, "\\OUTER.ZIP", shallow);
  m = by_path(s);
  EXPECT_TRUE(m.count("\\OUTER.ZIP:MIDDLE.TGZ:INNER.ZIP"));
  EXPECT_FALSE(m.count("\\OUTER.ZIP:MIDDLE.TGZ:INNER.ZIP:DEEP.TXT"));
  EXPECT_NE(s.notes[0].find("INNER.ZIP: archive nesting limit of 2 reached"), std::string::npos) << s.notes[0];
}

// Damage: the archive is named, what was read before the damage stays, and
// nothing else is lost or hangs.
TEST_F(DeepScanTest, DamagedArchivesAreNamedAndTheReadingGoesOn) {
  // Members of text that does not compress to nothing, so that half the
  // archive holds whole members.
  std::vector<Member> many;
  for (int i = 0; i < 40; ++i) {
    std::string text;
    for (int j = 0; j < 400; ++j) text += std::to_string(i * 7919 + j * 104729) + ' ';
    many.push_back({"F" + std::to_string(i) + ".TXT", text});
  }
  const std::string tar = archive("ustar", "gzip", many);
  const std::string zip = archive("zip", nullptr, many);
  std::string flipped = zip;
  for (size_t i = 100; i < flipped.size(); i += 97) flipped[i] = static_cast<char>(~flipped[i]);
  const struct {
    const char* name;
    std::string bytes;
    bool some_members;
  } cases[] = {
      {"\\JUNK.ZIP", "this is not an archive at all", false},
      {"\\CUT.TGZ", tar.substr(0, tar.size() / 2), true},
      {"\\CUT.ZIP", zip.substr(0, zip.size() / 2), true},
      {"\\FLIPPED.ZIP", flipped, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DeepScan s = list(c.bytes, c.name);
    ASSERT_FALSE(s.notes.empty());
    EXPECT_EQ(s.notes[0].rfind(c.name, 0), 0u) << s.notes[0];
    EXPECT_EQ(s.damaged, 1);
    EXPECT_LT(s.entries.size(), 40u);
    if (c.some_members) {
      EXPECT_FALSE(s.entries.empty());
    }
  }
}

// Sub-directories of a host directory to any depth, the root's archives
// read, the depth and entry limits told when reached.
TEST_F(DeepScanTest, HostDirectoryWithLimits) {
  const std::string root = dir_ + "/disk";
  fs::create_directories(root + "/DOCS/A/B/C");
  arc_test::write_all(root + "/README.TXT", "root file");
  arc_test::write_all(root + "/DOCS/A/B/C/LEAF.TXT", "leaf");
  arc_test::write_archive(root + "/GAMES.ZIP", "zip", nullptr, {{"DOOM/DOOM.EXE", "doom"}});
  arc_test::write_archive(root + "/DOCS/PAPERS.ZIP", "zip", nullptr, {{"P.TXT", "p"}});
  ASSERT_EQ(dos_map_drive('A', root), 0);

  DeepScan s;
  ASSERT_EQ(deep_scan("A:\\*.*", DeepLimits{}, &s), 0);
  std::vector<std::string> paths;
  for (const DeepEntry& e : s.entries) paths.push_back(e.path);
  std::sort(paths.begin(), paths.end());
  const std::vector<std::string> want = {"\\DOCS\\A",          "\\DOCS\\A\\B",      "\\DOCS\\A\\B\\C",
                                         "\\DOCS\\A\\B\\C\\LEAF.TXT", "\\DOCS\\PAPERS.ZIP", "\\DOCS\\PAPERS.ZIP:P.TXT",
                                         "\\GAMES.ZIP:DOOM/DOOM.EXE"};
  EXPECT_EQ(paths, want);
  EXPECT_TRUE(s.notes.empty());
  EXPECT_EQ(s.archives, 2);

  DeepLimits limits;
  limits.max_depth = 2;
  s = DeepScan{};
  ASSERT_EQ(deep_scan("A:\\*.*", limits, &s), 0);
  ASSERT_EQ(s.notes.size(), 1u);
  EXPECT_NE(s.notes[0].find("depth limit of 2"), std::string::npos) << s.notes[0];
  EXPECT_EQ(std::count_if(s.entries.begin(), s.entries.end(), [](const DeepEntry& e) { return e.name == "LEAF.TXT"; }), 0);

  limits = DeepLimits{};
  limits.max_entries = 3;
  s = DeepScan{};
  ASSERT_EQ(deep_scan("A:\\*.*", limits, &s), 0);
  EXPECT_EQ(s.entries.size(), 3u);
  ASSERT_EQ(s.notes.size(), 1u);
  EXPECT_NE(s.notes[0].find("entry limit of 3 reached"), std::string::npos);

  // A filter below the root reads from there; a missing directory is an error.
  s = DeepScan{};
  ASSERT_EQ(deep_scan("A:\\DOCS\\*.ZIP", DeepLimits{}, &s), 0);
  ASSERT_EQ(s.entries.size(), 1u);
  EXPECT_EQ(s.entries[0].path, "\\DOCS\\PAPERS.ZIP:P.TXT");
  EXPECT_EQ(deep_scan("A:\\NONE\\*.*", DeepLimits{}, &s), kDosPathNotFound);
}

// Where the archive library cannot be opened, every archive is a file with
// its note, each is named in the notes, and the reading goes on.
TEST_F(DeepScanTest, WithoutTheArchiveLibraryArchivesAreFiles) {
  const std::string root = dir_ + "/disk";
  fs::create_directories(root + "/DOCS");
  arc_test::write_all(root + "/DOCS/A.TXT", "a");
  arc_test::write_archive(root + "/GAMES.ZIP", "zip", nullptr, {{"DOOM/DOOM.EXE", "doom"}});
  arc_test::write_archive(root + "/DOCS/PAPERS.TGZ", "ustar", "gzip", {{"P.TXT", "p"}});
  ASSERT_EQ(dos_map_drive('A', root), 0);

  arc_reader_missing_for_test(true);
  DeepScan s;
  const int rc = deep_scan("A:\\*.*", DeepLimits{}, &s);
  const DeepScan direct = list(archive("zip", nullptr, kMembers), "\\B.ZIP");
  EXPECT_FALSE(arc_reader_ready());
  arc_reader_missing_for_test(false);
  ASSERT_EQ(rc, 0);
  EXPECT_TRUE(direct.entries.empty());
  ASSERT_EQ(direct.notes.size(), 1u);
  EXPECT_EQ(direct.notes[0].rfind("\\B.ZIP: archives cannot be read here (", 0), 0u) << direct.notes[0];
  auto m = by_path(s);
  EXPECT_EQ(s.entries.size(), 2u);
  ASSERT_TRUE(m.count("\\DOCS\\A.TXT"));
  ASSERT_TRUE(m.count("\\DOCS\\PAPERS.TGZ"));
  EXPECT_EQ(m["\\DOCS\\PAPERS.TGZ"]->note, kArcCannotBeRead);
  EXPECT_EQ(s.archives, 0);
  EXPECT_EQ(s.damaged, 2);
  ASSERT_EQ(s.notes.size(), 2u);
  for (const std::string& n : s.notes) EXPECT_NE(n.find(": archives cannot be read here ("), std::string::npos) << n;

  // Once it can be opened again the same archives are read.
  EXPECT_TRUE(arc_reader_ready());
  EXPECT_EQ(list(archive("zip", nullptr, kMembers), "\\B.ZIP").entries.size(), kMembers.size());
}

// A FAT image: directories read from the image, archive bytes through the
// file layer.
TEST_F(DeepScanTest, FatImage) {
  SKIP_WITHOUT_FAT_TOOLS();
  const std::string img = dir_ + "/a.img";
  fat_test::make_image(img, 1440, {"-n", "DEEP"});
  fat_test::run({"mmd", "-i", img, "::/SUB"});
  arc_test::write_archive(dir_ + "/g.zip", "zip", nullptr, {{"IN/X.TXT", std::string(5000, 'x')}});
  fat_test::run({"mcopy", "-i", img, dir_ + "/g.zip", "::/SUB/G.ZIP"});
  fat_test::put_file(img, dir_, "::/SUB/NOTE.TXT", 12);
  ASSERT_EQ(dos_map_drive('A', img), 0);
  DeepScan s;
  ASSERT_EQ(deep_scan("A:\\*.*", DeepLimits{}, &s), 0);
  auto m = by_path(s);
  ASSERT_TRUE(m.count("\\SUB\\G.ZIP:IN/X.TXT")) << s.entries.size();
  EXPECT_EQ(m["\\SUB\\G.ZIP:IN/X.TXT"]->size, 5000u);
  ASSERT_TRUE(m.count("\\SUB\\NOTE.TXT"));
  EXPECT_EQ(m["\\SUB\\NOTE.TXT"]->size, 12u);
  EXPECT_TRUE(s.notes.empty());
}

}  // namespace
