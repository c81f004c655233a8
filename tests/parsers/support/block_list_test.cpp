/*
 * Checks a list that keeps fixed-size elements in blocks, calling functions of several prefixes on
 * the same list. Each element carries its index as its number and ten times that as its time, so
 * positions, search results and dumped bytes can all be computed from the index. Counts around 255
 * cover the step from one block to the next.
 */
#include "parsers/support/kblock_list.h"
#include "tests/support/files.hpp"

namespace kpix::test {
namespace {

struct Element {
  kpix_time time;
  int64_t number;
};

constexpr int kPerBlock = 255;

// Matches the last element at or before the key, as the key-frame searches do.
int at_or_before(const void* key, const void* candidate, void* block) {
  const kpix_time time = *static_cast<const kpix_time*>(key);
  const auto* element = static_cast<const Element*>(candidate);
  // With times 10, 20 and 30, key 29 gives 1 at 10, 0 at 20 and -1 at 30. The next element is read
  // only within the block, so a block's last element matches every later key.
  if (time < element->time) return -1;
  return element + 1 != kavid_mblk_data_end(static_cast<kpix_mblk_block*>(block), sizeof(Element)) &&
         time >= element[1].time;
}

int64_t number_of(const void* element) { return element ? static_cast<const Element*>(element)->number : -1; }

struct List : kpix_mblk {
  explicit List(int count) {
    kavid_mblk_ctor(this, sizeof(Element));
    for (int i = 0; i < count; ++i) {
      const Element element = {10 * i, i};
      EXPECT_EQ(kavid_mblk_elem_add(this, &element), 0);
    }
  }
  ~List() { kavid_mblk_dtor(this); }
};

TEST(BlockList, ReachesEveryElementEveryWay) {
  for (const int count : {0, 1, kPerBlock, kPerBlock + 1, 3 * kPerBlock + 7}) {
    List list(count);
    kpix_mblk_cursor up, down;
    const void* forward = kavid_mblk_elem_first(&list, &up);
    const void* backward = kmp4f_mblk_elem_last(&list, &down);
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(number_of(kflvd_mblk_elem_nth(&list, count - 1 - i)), count - 1 - i);
      for (const kpix_time key : {10 * i, 10 * i + 9}) {
        ASSERT_EQ(number_of(kavid_mblk_elem_find(&list, &key, at_or_before)), i);
      }
      ASSERT_EQ(number_of(forward), i);
      ASSERT_EQ(number_of(backward), count - 1 - i);
      forward = kavid_mblk_elem_next(forward, &up);
      backward = kmp4f_mblk_elem_prev(backward, &down);
    }
    EXPECT_FALSE(forward || backward || kavid_mblk_elem_nth(&list, count));
  }
}

TEST(BlockList, FlvSearchesOneBlockUntilItsTableIsBuiltOnce) {
  List list(kPerBlock + 1);
  const kpix_time key = 10 * kPerBlock;
  // The key is the time of element 255, alone in the second block; 254 shows the search ending
  // with the first block.
  EXPECT_EQ(number_of(kflvd_mblk_elem_find(&list, &key, at_or_before)), kPerBlock - 1);
  EXPECT_EQ(kflvd_mblk_upd_meta(&list, nullptr), 0);
  EXPECT_EQ(number_of(kflvd_mblk_elem_find(&list, &key, at_or_before)), kPerBlock);
  EXPECT_EQ(kflvd_mblk_upd_meta(&list, nullptr), -3);
}

TEST(BlockList, DumpsBlockByBlock) {
  List list(kPerBlock + 1);
  // The dump starts with the number of blocks, and each block's elements follow their own count:
  // 255, then 1.
  Data expected = le(4, 2) + le(4, kPerBlock);
  for (int i = 0; i <= kPerBlock; ++i) {
    expected = expected + le(i == kPerBlock ? 4 : 0, 1) + le(8, 10 * i) + le(8, i);
  }
  Data dump(expected.size());
  int size = 0;
  // The call that fails for lack of room still reports the size needed, 4108 bytes here.
  EXPECT_EQ(kavid_mblk_dump(&list, dump.data(), &size, 100), -8);
  ASSERT_EQ(size, std::ssize(expected));
  EXPECT_EQ(kavid_mblk_dump(&list, dump.data(), &size, size), 0);
  EXPECT_EQ(dump, expected);
}

}  // namespace
}  // namespace kpix::test
