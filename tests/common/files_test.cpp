/*
 * Checks file access from the bottom up: the operation tables for a path and for memory, the
 * buffered FileReader on top of such a table, and ByteReader over plain bytes. Many cases use
 * positions or sizes beyond 32 bits, which would look valid if they were cut short.
 */
#include "tests/support/files.hpp"

#include <numeric>

#include "common/file_access.hpp"
#include "common/file_reader.hpp"

namespace kpix::test {
namespace {

// 251 shares no factor with a power of two, so data taken from the wrong block shows: byte 256 is
// 5, not 0.
Data counting(size_t size) {
  Data data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i % 251);
  return data;
}

TEST(FileAccess, BothTablesKeepTheContract) {
  Data data = counting(20);
  const TemporaryFile on_disk(data);
  const kcmn_fal_mem_src source = {.data = data.data(), .size = 20};
  for (const kcmn_fal_ops& ops : {path_ops(on_disk.path().c_str()), memory_ops(&source)}) {
    void* file = ops.open(&ops, 0);
    // A second handle on the same source, which must still stand at 0 after the first has moved.
    void* other = ops.open(&ops, 0);
    uint8_t buffer[16];
    int64_t value = 10;
    EXPECT_EQ(ops.skip(file, &value), 0);
    for (const int64_t refused : {int64_t{0}, int64_t{-1}, INT64_MAX}) {
      EXPECT_EQ(ops.skip(file, &refused), -1);
    }
    EXPECT_EQ(ops.setpos(file, &(value = -1)), -1);
    EXPECT_EQ(ops.getsize(file, &value), 0);
    EXPECT_EQ(value, 20);
    // The refused skips and the refused position left the file at 10, so 10 of the 20 bytes
    // remain.
    EXPECT_EQ(ops.read(file, buffer, 16), 10);
    EXPECT_EQ(buffer[0], 10);
    EXPECT_EQ(ops.read(file, buffer, 16), 0);
    EXPECT_EQ(ops.getpos(other, &value), 0);
    EXPECT_EQ(value, 0);
    ops.close(file);
    ops.close(other);
  }
}

TEST(FileAccess, MemoryBeyondTheEndIsANegativeCount) {
  Data data = counting(20);
  const kcmn_fal_mem_src source = {.data = data.data(), .size = 20};
  const kcmn_fal_ops ops = memory_ops(&source);
  void* file = ops.open(&ops, 0);
  uint8_t buffer[16];
  int64_t position = 30;
  ops.setpos(file, &position);
  // The count is the size less the position, 20 - 30.
  EXPECT_EQ(ops.read(file, buffer, 16), -10);
  // Cut to 32 bits this would be position 10, and the read would succeed.
  ops.setpos(file, &(position = (int64_t{1} << 32) + 10));
  EXPECT_LT(ops.read(file, buffer, 16), 0);
  ops.close(file);
}

TEST(FileReader, ReadsFieldsAcrossBlocksWithFewCalls) {
  MemoryFile file(counting(20000));
  FileReader reader;
  ASSERT_TRUE(reader.open(file.ops));
  for (ByteReader expected(file.data); expected.remaining() >= 7;) {
    ASSERT_EQ(reader.be32(), expected.be32());
    ASSERT_EQ(reader.le24(), expected.le24());
  }
  // The bound holds the reader to fetching blocks: one call for each field would make thousands.
  EXPECT_LE(file.reads, 5);

  Array<uint8_t> large;
  // The byte read here moves the reader close to the end, so the load from 9 must go back and then
  // run through that place, up to 9 + 19991 = 20000.
  reader.seek(19000);
  reader.u8();
  reader.seek(9);
  ASSERT_EQ(reader.load(large, 19991), FileReader::Load::kOk);
  EXPECT_TRUE(std::equal(large.begin(), large.end(), file.data.begin() + 9));
  EXPECT_TRUE(reader.ok());
}

TEST(FileReader, FailsOutsideTheFile) {
  MemoryFile file(counting(10));
  FileReader reader;
  ASSERT_TRUE(reader.open(file.ops));
  // Position 8 is inside the file but leaves two of the four bytes that be32 needs.
  for (const int64_t position : {int64_t{8}, int64_t{-2}, INT64_MIN, INT64_MAX}) {
    // Without this, the first failure could answer for the positions after it.
    reader.clear_error();
    reader.seek(position);
    EXPECT_EQ(reader.be32(), 0u);
    EXPECT_FALSE(reader.ok());
  }
  Array<uint8_t> block;
  reader.seek(0);
  EXPECT_EQ(reader.load(block, uint64_t{1} << 32), FileReader::Load::kShort);
}

TEST(ByteReader, FailsForGoodAtTheEnd) {
  const Data data = hex("01 02 03 04 05");
  ByteReader reader(data);
  ByteReader part = reader.sub(2);
  EXPECT_EQ(part.be24(), 0u);
  // The failure stays in the part: the parent goes on at its third byte.
  EXPECT_FALSE(part.ok());
  EXPECT_EQ(reader.le16(), 0x0403);
  // Cut to 32 bits the length would be 1, which fits the one byte left. This failure does mark the
  // parent, so u8 gives 0 although 05 is unread.
  EXPECT_FALSE(reader.sub((uint64_t{1} << 32) + 1).ok());
  EXPECT_EQ(reader.u8(), 0);
  EXPECT_FALSE(reader.ok());
}

}  // namespace
}  // namespace kpix::test
