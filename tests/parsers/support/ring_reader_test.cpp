/*
 * Runs four families of ring-buffer file readers through the same tests, by way of a table of
 * function pointers. The first test mirrors every move in a plain offset and compares bytes and
 * reported position with the file in memory. The other two use fixed offsets near the end of the
 * file and near a block boundary; where the families differ at the end, the table holds the result
 * expected of each.
 */
#include <random>

#include "common/bytes.hpp"
#include "parsers/support/kring_reader.h"
#include "tests/support/files.hpp"

namespace kpix::test {
namespace {

struct Reader {
  decltype(&kaacf_fal_create) create;
  decltype(&kaacf_fal_delete) destroy;
  decltype(&kaacf_fal_peek4) peek4;
  decltype(&kaacf_fal_read1) read1;
  decltype(&kaacf_fal_read4) read4;
  decltype(&kaacf_fal_read) read;
  decltype(&kaacf_fal_skip) skip;
  decltype(&kaacf_fal_setpos) setpos;
  decltype(&kaacf_fal_getpos) getpos;
  int skip_past_end, setpos_at_end, setpos_past_end;
  // True if a four-byte read that the end of the file cuts short leaves the position where it was.
  bool keeps_cut_word;
};

#define OPERATIONS(p) \
  p##_create, p##_delete, p##_peek4, p##_read1, p##_read4, p##_read, p##_skip, p##_setpos, p##_getpos

constexpr Reader kReaders[] = {{OPERATIONS(kaacf_fal), 1, 0, 1, false},
                               {OPERATIONS(kamrf_fal), 0, 0, 1, false},
                               {OPERATIONS(kflacf_fal), 0, 0, 0, true},
                               {OPERATIONS(kmp123f_fal), 0, 1, 1, false}};

Data noise(size_t size) {
  std::mt19937 random(1);
  Data data(size);
  // Bytes run from 1 to 255, so a 0 from a reader can only mean that it had no data.
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random() % 255 + 1);
  return data;
}

TEST(RingReader, FollowsTheFileThroughRandomMoves) {
  MemoryFile file(noise(100000));
  for (const Reader& reader : kReaders) {
    kpix_ring ring = {};
    ASSERT_EQ(reader.create(&ring, &file.ops, 4096), 0);
    std::mt19937 random(2);
    int64_t at = 0, reported = 0;
    for (int step = 0; step < 3000; ++step) {
      const int count = static_cast<int>(random() % (step % 2 ? 20 : 12000));
      Data got(count);
      // Past 80000 the only move is a jump back. One move adds at most 11999, so the offset stays
      // below 92000 and no step meets the end of the 100000 bytes.
      switch (at > 80000 ? 0 : random() % 5) {
        case 0:
          // Every third step positions the ring through the same unaligned function, whichever
          // family created it.
          ASSERT_EQ((step % 3 ? reader.setpos : kaacf_fal_setpos_wo_align)(&ring, &(at = random() % 80000)),
                    0);
          break;
        case 1:
          ASSERT_EQ(reader.skip(&ring, count), 0);
          at += count;
          break;
        case 2:
          ASSERT_EQ(reader.read(&ring, got.data(), count), count);
          ASSERT_TRUE(std::equal(got.begin(), got.end(), &file.data[at]));
          at += count;
          break;
        case 3:
          ASSERT_EQ(reader.peek4(&ring, count % 20), load_be<uint32_t>(&file.data[at + count % 20]));
          break;
        default:
          // Neither call may move the position: the read after them must still return the byte at
          // the mirrored offset.
          if (step % 500 == 0) kflacf_fal_resize_buf(&ring, ring.size);
          if (step % 7 == 0) kflacf_fal_bytes_peek(&ring);
          ASSERT_EQ(reader.read1(&ring), file.data[at++]);
      }
      reader.getpos(&ring, &reported);
      ASSERT_EQ(reported, at);
    }
    reader.destroy(&ring);
  }
}

TEST(RingReader, EachKeepsItsOwnRulesAtTheEnd) {
  MemoryFile file(noise(9000));
  for (const Reader& reader : kReaders) {
    kpix_ring ring = {};
    ASSERT_EQ(reader.create(&ring, &file.ops, 4096), 0);
    EXPECT_EQ(reader.skip(&ring, 9100), reader.skip_past_end);  // still inside the last block
    EXPECT_EQ(reader.read1(&ring), 0);
    int64_t target = 8997;
    EXPECT_EQ(reader.setpos(&ring, &target), 0);
    // Three bytes are left at 8997, too few for a word, so the result is 0. The next read shows
    // whether they were consumed.
    EXPECT_EQ(reader.read4(&ring), 0u);
    EXPECT_EQ(reader.read1(&ring), reader.keeps_cut_word ? file.data[8997] : 0);
    EXPECT_EQ(reader.setpos(&ring, &(target = 9000)), reader.setpos_at_end);
    EXPECT_EQ(reader.setpos(&ring, &(target = 9001)), reader.setpos_past_end);
    reader.destroy(&ring);
  }
}

// A look ahead is not cut by what happens to be in the ring, such as the last 8 bytes of a block.
TEST(RingReader, LooksAsFarAsItIsAsked) {
  MemoryFile file(noise(9000));
  for (const Reader& reader : kReaders) {
    kpix_ring ring = {};
    ASSERT_EQ(reader.create(&ring, &file.ops, 4096), 0);
    for (const int offset : {8, 100}) {
      // 4088 is 8 bytes before the end of the first 4096-byte block, so both offsets look into the
      // second block.
      int64_t target = 4088;
      ASSERT_EQ(reader.setpos(&ring, &target), 0);
      EXPECT_EQ(reader.peek4(&ring, offset), load_be<uint32_t>(&file.data[4088 + offset])) << offset;
    }
    reader.destroy(&ring);
  }
}

}  // namespace
}  // namespace kpix::test
