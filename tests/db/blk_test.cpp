// The buffer pool: pins, write-back, short reads, and invalidation at close.
#include "db/blk.h"
#include "db/idx_format.h"
#include "db_fixture.h"

namespace {

class BlkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ops_set(&mem_);
    // A file of 8 blocks of 64 bytes, block n filled with byte n.
    auto& b = mem_.bytes("C:\\B.IDX");
    b.assign(8 * 64, 0);
    for (int n = 0; n < 8; ++n)
      for (int i = 0; i < 64; ++i) b[static_cast<size_t>(n * 64 + i)] = static_cast<uint8_t>(n);
    put_le16(b.data(), 64);
    pool_ = blk_pool_create(512, 4);
    ASSERT_NE(pool_, nullptr);
    f_ = blk_open("C:\\B.IDX", pool_);
    ASSERT_NE(f_, nullptr);
  }
  void TearDown() override {
    if (f_) blk_close(f_);
    blk_pool_destroy(pool_);
    file_ops_set(nullptr);
  }
  MemFileOps mem_;
  BufferPool* pool_ = nullptr;
  BlockFile* f_ = nullptr;
};

TEST_F(BlkTest, AllPinnedThenNoVictim) {
  uint8_t* d[4];
  for (int i = 0; i < 4; ++i) ASSERT_NE(d[i] = blk_get(f_, i + 1), nullptr);
  EXPECT_EQ(blk_pinned_count(pool_), 4);
  EXPECT_EQ(blk_get(f_, 5), nullptr);
  EXPECT_EQ(blk_errno, kBlkErrAllPinned);
  EXPECT_EQ(blk_pinned_count(pool_), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d[i][5], i + 1);  // contents untouched
  for (auto* p : d) EXPECT_EQ(blk_unpin(f_, p), 1);
  EXPECT_EQ(blk_unpin(f_, d[0]), -1);  // not pinned any more
  EXPECT_EQ(blk_pinned_count(pool_), 0);
}

TEST_F(BlkTest, DeferredWriteReachesDiskAtFlushOrEviction) {
  uint8_t* d = blk_get(f_, 3);
  d[10] = 0xEE;
  ASSERT_EQ(blk_put(f_, d, false), 1);
  EXPECT_EQ(mem_.bytes("C:\\B.IDX")[3 * 64 + 10], 3);
  ASSERT_EQ(blk_flush(f_), 1);
  EXPECT_EQ(mem_.bytes("C:\\B.IDX")[3 * 64 + 10], 0xEE);
  // Eviction of a dirty block writes it first.
  d = blk_get(f_, 4);
  d[1] = 0xDD;
  ASSERT_EQ(blk_put(f_, d, false), 1);
  for (int b = 1; b <= 3; ++b) blk_unpin(f_, blk_get(f_, b));
  blk_unpin(f_, blk_get(f_, 5));  // the fourth distinct block evicts block 4
  blk_unpin(f_, blk_get(f_, 6));
  EXPECT_EQ(mem_.bytes("C:\\B.IDX")[4 * 64 + 1], 0xDD);
}

TEST_F(BlkTest, ReadPastEndFailsAndLeavesTheVictimFree) {
  EXPECT_EQ(blk_get(f_, 8), nullptr);
  EXPECT_EQ(blk_errno, kBlkErrIo);
  EXPECT_EQ(blk_pinned_count(pool_), 0);
  uint8_t* d = blk_get(f_, 7);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d[9], 7);
  blk_unpin(f_, d);
}

TEST_F(BlkTest, CloseForgetsCachedBlocks) {
  uint8_t* d = blk_get(f_, 2);
  EXPECT_EQ(d[3], 2);
  blk_unpin(f_, d);
  ASSERT_EQ(blk_close(f_), 1);
  mem_.bytes("C:\\B.IDX")[2 * 64 + 3] = 0x77;
  f_ = blk_open("C:\\B.IDX", pool_);
  ASSERT_NE(f_, nullptr);
  d = blk_get(f_, 2);
  EXPECT_EQ(d[3], 0x77);
  blk_unpin(f_, d);
  // Closing with a block still pinned reports it and forgets the block.
  d = blk_get(f_, 2);
  EXPECT_EQ(blk_close(f_), -1);
  EXPECT_EQ(blk_pinned_count(pool_), 0);
  f_ = nullptr;
}

TEST_F(BlkTest, BlockSizeLargerThanThePoolIsRefused) {
  auto& b = mem_.bytes("C:\\BIG.IDX");
  b.assign(2048, 0);
  put_le16(b.data(), 1024);
  EXPECT_EQ(blk_open("C:\\BIG.IDX", pool_), nullptr);
  EXPECT_EQ(blk_errno, kBlkErrBlockSize);
}

}  // namespace
