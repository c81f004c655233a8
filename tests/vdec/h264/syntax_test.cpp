// The exported readers, on a caller's own records.
#include <bit>
#include <random>

#include "tests/vdec/h264/streams.hpp"
#include "vdec/h264/k264td_tools.h"

namespace kpix::test {
namespace {

using testing::ElementsAreArray;

// Behind the first start code.
struct Reader : kcmn_bsr {
  // The bytes are moved into the reader's own member before its address is handed on, so a
  // temporary may be passed. Trailing zeros go first, then the search for the start code sets the
  // reader on the unit's header.
  explicit Reader(Data bytes) : kcmn_bsr(), data(std::move(bytes)) {
    kcmn_bsr_init(this, data.data(), static_cast<int>(data.size()), k264td_bs_flush);
    k264td_bs_remove_trailing_zero_byte(this);
    EXPECT_EQ(k264td_bs_annexb_to_ebsp(this), 0);
  }
  // The 8 bits skipped are the header byte that nal() writes, so reading starts at the payload's
  // first bit.
  explicit Reader(const std::string& payload) : Reader(nal(1, payload)) { kcmn_bsr_skip(this, 8); }

  Data data;
};

TEST(H264Syntax, UnitsLoseTheirEscapesAndEndAtAStartCode) {
  // In turn: a 03 goes after two zeros, but the 03 behind it stays; a start code ends the unit
  // right after an escape; a 03 after a single zero is data, and zeros before a start code are
  // not; zeros at the end of the data are dropped.
  const std::pair<const char*, const char*> cases[] = {{"00 00 03 03 07", "00 00 03 07"},
                                                       {"07 00 00 03 00 00 01 09", "07 00 00"},
                                                       {"07 00 03 80 00 00 00 00 00 01 09", "07 00 03 80"},
                                                       {"07 80 00 00", "07 80"}};
  for (const auto& [unit, payload] : cases) {
    Reader reader(hex("55 00 00 01") + hex(unit));
    Data seen;
    // UINT32_MAX marks the end and cannot be mistaken for data, as 8 bits give at most 255.
    for (uint32_t byte = 0; (byte = kcmn_bsr_read(&reader, 8)) != UINT32_MAX;) seen.push_back(byte);
    EXPECT_EQ(seen, hex(payload));
  }
}

TEST(H264Syntax, ReadsCodesOfEveryLengthUpToTheStopBit) {
  // The offsets put the codes at each position within a 32-bit word, so that they cross word
  // borders in every way.
  for (int offset = 0; offset < 32; ++offset) {
    // UINT32_MAX - 1 is the longest code here, 31 zeros before 32 ones, or 63 bits. The zero bytes
    // and the second unit make sure that the end is found at the stop bit and not where the data
    // runs out.
    Reader reader(nal(1, u(offset, 0) + ue(UINT32_MAX - 1) + se(-70000) + "0" + ue(5)) + Data(5) +
                  nal(9, "000"));
    kcmn_bsr_skip(&reader, 8 + offset);
    EXPECT_EQ(k264td_bs_read_ue(&reader), UINT32_MAX - 1);
    EXPECT_EQ(k264td_bs_read_se(&reader), -70000);
    // With a maximum of 1 the code is a single inverted bit, so "0" reads as 1. With a larger
    // maximum, as below, it is an ordinary ue code.
    EXPECT_EQ(k264td_bs_read_te(&reader, 1), 1u);
    EXPECT_EQ(k264td_bs_is_more_rbsp_data(&reader), 1);
    EXPECT_EQ(k264td_bs_read_te(&reader, 9), 5u);
    EXPECT_EQ(k264td_bs_is_more_rbsp_data(&reader), 0);
    EXPECT_EQ(k264td_bs_read_rbsp_trailing_bits(&reader), 0);
    // The stop bit was taken by the call before, so there is none left to find.
    EXPECT_EQ(k264td_bs_read_rbsp_trailing_bits(&reader), -1);
  }
}

TEST(H264Syntax, ChecksParameterSets) {
  // The two ones say that the VUI and its aspect ratio are present. The last eight zeros turn off
  // each of the optional parts that follow.
  const auto ratio = [](int idc) { return "11" + u(8, idc) + u(8, 0); };
  // Picture order count type 1 with a cycle of 255 offsets, the longest allowed. Each offset is a
  // single "1", the code for 0.
  const std::string long_cycle = ue(1) + "0" + se(1) + se(2) + ue(255) + std::string(255, '1');
  // The pairs stand on either side of a limit where there is one: aspect ratio 16 is in the table
  // and 17 is not. The last set announces a VUI and then ends.
  const std::pair<Sps, int> sequences[] = {
      {{.profile = 144}, 0},   {{.profile = 244}, -1},   {{.format = ue(2) + ue(2) + ue(2) + "00"}, 0},
      {{.vui = ratio(16)}, 0}, {{.vui = ratio(17)}, -1}, {{.order = long_cycle}, 0},
      {{.vui = "1"}, -1}};
  for (const auto& [set, result] : sequences) {
    Reader reader(set.payload());
    k264td_sps sps = {};
    EXPECT_EQ(k264td_sps_dec(&reader, &sps), result) << set.payload();
  }
  // Three slice groups, map type 6 and two map units, so each id takes 2 bits: "1001" is groups 2
  // and 1, whereas "1011" names group 3, which does not exist.
  const auto map = [](const char* ids) { return ue(2) + ue(6) + ue(1) + ids; };
  const std::pair<Pps, int> pictures[] = {{{.id = 200, .groups = map("1001")}, 0},
                                          {{.groups = map("1011")}, -1},
                                          {{.tail = "10" + se(12)}, 0},
                                          {{.tail = "10" + se(13)}, -1}};
  k264td_pps* list = nullptr;
  for (const auto& [set, result] : pictures) {
    Reader reader(set.payload());
    // Peeking must not move the reader, because k264td_pps_dec then reads the same set from its
    // first bit.
    EXPECT_EQ(k264td_pps_peek_paramset_id(&reader), set.id);
    EXPECT_EQ(k264td_pps_dec(&reader, k264td_pps_alloc(&list)), result) << set.payload();
  }
  // The list holds four records, the refused ones too, as they are allocated before they are read.
  // The second is at neither end, so its removal must join its neighbours, and set 200 must still
  // be found.
  k264td_pps_free(&list, list->next);
  EXPECT_EQ(k264td_pps_get(list, 200)->slice_group_id[0], 2);
  k264td_pps_free_all(&list);
  EXPECT_EQ(list, nullptr);
}

TEST(H264Syntax, ReadsTheHeaderOfAnInterSlice) {
  // The first three codes can be read without parameter sets, and the third names the picture set.
  // The rest depends on both sets: order count type 2 has no fields here, and CABAC adds the ue(2)
  // before the quantiser.
  Reader reader(ue(70000) + ue(5) + ue(3) + u(4, 9) + "1" + ue(2) + "1" + ue(2) + ue(6) + ue(3) + "1" +
                ue(3) + ue(4) + ue(5) + ue(0) + ue(2) + se(-7));
  const k264td_sps sps = {.pic_order_cnt_type = 2};
  const k264td_pps pps = {.entropy_coding_mode_flag = 1};
  const k264td_nal_hdr unit = {1, 1};
  k264td_slice_hdr slice = {};
  ASSERT_EQ(k264td_vld_head_slice_beg(&reader, &slice), 0);
  ASSERT_EQ(k264td_vld_head_slice_mid(nullptr, &reader, &sps, &pps, &unit, &slice), 0);
  EXPECT_EQ(slice.first_mb_in_slice, 70000u);
  EXPECT_EQ(slice.modification[0].entries[0].long_term_pic_num, 6);
  EXPECT_EQ(slice.mmco[0].long_term_frame_idx, 5);
  EXPECT_EQ(slice.slice_qp_delta, -7);
}

// The block 0 3 0 1 -1 -1 0 1.
TEST(H264Syntax, ReadsACavlcBlock) {
  // Five coefficients with three trailing ones, whose signs are 0 1 1, then the levels 1 and 3,
  // from the highest place down. 111 stands for three zeros in all, and 10, 1, 1, 01 give the runs
  // 1, 0, 0, 1. The last run has no code: it is the one zero left over.
  Reader reader("0000100 011 1 0010 111 10 1 1 01");
  int16_t levels[16];
  uint8_t runs[16];
  ASSERT_EQ(k264td_vld_cavlc(&reader, 16, 0, levels, runs), 5);
  EXPECT_THAT((std::array{1, -1, -1, 1, 3}), ElementsAreArray(levels, 5));
  EXPECT_THAT((std::array{1, 0, 0, 1, 1}), ElementsAreArray(runs, 5));
  EXPECT_EQ(k264td_bs_is_more_rbsp_data(&reader), 0);

  // One coefficient and 15 zeros need 16 places, one more than the 15 allowed.
  Reader too_many_zeros("01 0 000000001");
  EXPECT_EQ(k264td_vld_cavlc(&too_many_zeros, 15, 0, levels, runs), -1);
}

// Blocks of ones written by hand with the fixed-length coeff_token of nC 8 and up (Table 9-5): up to three
// trailing ones and levels of magnitude 1 after them, so that the runs (Tables 9-7 and 9-10) vary and the
// rest is plain.
TEST(H264Syntax, ReadsTheRunsOfManyBlocks) {
  // Indexed by the number of coefficients less one, then by the zeros. A row for n coefficients
  // has 17 - n codes, since 16 places leave room for 16 - n zeros.
  const std::vector<std::vector<std::string>> total_zeros = {
      {"1", "011", "010", "0011", "0010", "00011", "00010", "000011", "000010", "0000011", "0000010",
       "00000011", "00000010", "000000011", "000000010", "000000001"},
      {"111", "110", "101", "100", "011", "0101", "0100", "0011", "0010", "00011", "00010", "000011",
       "000010", "000001", "000000"},
      {"0101", "111", "110", "101", "0100", "0011", "100", "011", "0010", "00011", "00010", "000001", "00001",
       "000000"},
      {"00011", "111", "0101", "0100", "110", "101", "100", "0011", "011", "0010", "00010", "00001", "00000"},
      {"0101", "0100", "0011", "111", "110", "101", "100", "011", "0010", "00001", "0001", "00000"}};
  // Indexed by the zeros left less one, then by the run. The last row serves seven zeros left and
  // more.
  const std::vector<std::vector<std::string>> run_before = {
      {"1", "0"},
      {"1", "01", "00"},
      {"11", "10", "01", "00"},
      {"11", "10", "01", "001", "000"},
      {"11", "10", "011", "010", "001", "000"},
      {"11", "000", "001", "011", "010", "101", "100"},
      {"111", "110", "101", "100", "011", "010", "001", "0001", "00001", "000001", "0000001", "00000001",
       "000000001", "0000000001", "00000000001"}};
  std::mt19937 random;
  for (int round = 0; round < 3000; ++round) {
    const int total = 1 + static_cast<int>(random() % 5), ones = std::min(total, 3);
    std::array<int, 16> order;
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
    // The first `total` entries become distinct places in falling order, because CAVLC writes
    // coefficients from the highest frequency down.
    std::sort(order.begin(), order.begin() + total, std::greater<>());

    std::string block = u(6, (total - 1) << 2 | ones);
    std::vector<int> levels, runs;
    for (int i = 0; i < total; ++i) {
      const bool negative = random() % 2;
      levels.push_back(negative ? -1 : 1);
      // The fourth level has no suffix, so its sign is in the prefix: "1" or "01". Reading it
      // raises the suffix length to 1, and the fifth is a prefix "1" with the sign as suffix.
      block += i < 3 ? u(1, negative) : i == 3 ? (negative ? "01" : "1") : (negative ? "11" : "10");
    }
    // Zeros below the highest coefficient. Places 9, 4 and 0 give 10 - 3 = 7 zeros, then runs of 4
    // and 3, and 0 for the last.
    int zeros_left = order[0] + 1 - total;
    block += total_zeros[total - 1][zeros_left];
    for (int i = 0; i < total; ++i) {
      const int run = i + 1 < total ? order[i] - order[i + 1] - 1 : zeros_left;
      // No code is written for the last coefficient or once the zeros are used up, as the reader
      // can work those runs out.
      if (i + 1 < total && zeros_left > 0) block += run_before[std::min(zeros_left, 7) - 1][run];
      runs.push_back(run);
      zeros_left -= run;
    }

    Reader reader(block);
    int16_t found_levels[16];
    uint8_t found_runs[16];
    // The third argument numbers a coeff_token table and is not nC itself: 3 picks the
    // fixed-length codes, and -1 in the test below picks chroma DC.
    ASSERT_EQ(k264td_vld_cavlc(&reader, 16, 3, found_levels, found_runs), total) << block;
    EXPECT_THAT(levels, ElementsAreArray(found_levels, total)) << block;
    EXPECT_THAT(runs, ElementsAreArray(found_runs, total)) << block;
    EXPECT_EQ(k264td_bs_is_more_rbsp_data(&reader), 0) << block;
  }
}

// Every chroma DC block of ones, each set of places with each set of signs, written by hand with the
// coeff_token of nC -1 (Table 9-5), the total_zeros of Table 9-9 (a) and the runs of Table 9-10.
TEST(H264Syntax, ReadsEveryChromaDcBlockOfOnes) {
  const std::vector<std::string> tokens = {"1", "001", "000101", "0000000"};
  const std::vector<std::vector<std::string>> total_zeros = {
      {"1", "01", "001", "000"}, {"1", "01", "00"}, {"1", "0"}};
  const std::vector<std::vector<std::string>> run_before = {
      {"1", "0"}, {"1", "01", "00"}, {"11", "10", "01", "00"}};
  // Each bit of `places` is one of the four positions, so 1 to 15 covers every block that is not
  // empty.
  for (unsigned places = 1; places < 16; ++places) {
    const int total = std::popcount(places);
    std::vector<int> order;
    for (int at = 3; at >= 0; --at) {
      if (places >> at & 1) order.push_back(at);
    }
    for (int signs = 0; signs < 1 << total; ++signs) {
      std::string block = tokens[total - 1];
      std::vector<int> levels, runs;
      for (int i = 0; i < total; ++i) {
        const bool negative = signs >> i & 1;
        levels.push_back(negative ? -1 : 1);
        block += i < 3 ? u(1, negative) : negative ? "01" : "1";
      }
      int zeros_left = order[0] + 1 - total;
      // Four coefficients fill the block, so the stream has no total_zeros code for them.
      if (total < 4) block += total_zeros[total - 1][zeros_left];
      for (int i = 0; i < total; ++i) {
        const int run = i + 1 < total ? order[i] - order[i + 1] - 1 : zeros_left;
        // At most three zeros can be left here, so the rows need no cap.
        if (i + 1 < total && zeros_left > 0) block += run_before[zeros_left - 1][run];
        runs.push_back(run);
        zeros_left -= run;
      }

      Reader reader(block);
      int16_t found_levels[16];
      uint8_t found_runs[16];
      ASSERT_EQ(k264td_vld_cavlc(&reader, 4, -1, found_levels, found_runs), total) << block;
      EXPECT_THAT(levels, ElementsAreArray(found_levels, total)) << block;
      EXPECT_THAT(runs, ElementsAreArray(found_runs, total)) << block;
      EXPECT_EQ(k264td_bs_is_more_rbsp_data(&reader), 0) << block;
    }
  }
}

}  // namespace
}  // namespace kpix::test
