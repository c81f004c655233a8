/*
 * Checks the QCP parser on RIFF files put together chunk by chunk. The packets carry their own
 * numbers, so that a read shows whether time and data agree after a seek. Chunk tests look at what
 * opening reports, while the later ones read and seek through the same wrapper; where a corpus is
 * at hand, the packet sizes are held against ffprobe's.
 */
#include "parsers/qcp/kqcpfd.h"
#include "tests/support/audio_file.hpp"
#include "tests/support/media_file.hpp"

namespace kpix::test {
namespace {

using Qcp = AudioFile<kqcpfd_info, kqcpfd_create, kqcpfd_delete, kqcpfd_get_frm, kqcpfd_seek>;

constexpr const char* kQcelp = "41 6D 7F 5E 15 B1 D0 11 BA 91 00 80 5F B4 B9 7E";
constexpr const char* kEvrc = "8D D4 89 E6 76 90 B5 46 91 EF 73 6A 51 00 CE B4";

Data head(int packets, const char* guid = kQcelp) {
  // 160 samples a packet at 8000 Hz make the 20 ms that the durations below count in.
  const Data rates = le(2, 13000) + le(2, 35) + le(2, 160) + le(2, 8000) + le(2, 16) + le(4, 5);
  return riff_chunk("fmt ", hex("01 00") + hex(guid) + Data(82) + rates + Data(36)) +
         riff_chunk("vrat", le(4, 1) + le(4, packets));
}

// At an eighth of the rate, holding its own number.
Data packet(int number) { return hex("01") + le(3, number); }
Data packets(int count) {
  Data all;
  for (int i = 0; i < count; ++i) all = std::move(all) + packet(i);
  return riff_chunk("DATA", all);
}
Data qlcm(const Data& chunks) { return riff_chunk("RIFF", text("QLCM") + chunks); }
Data offsets(int step) {
  return riff_chunk("offs", le(4, step) + le(4, 3) + le(4, 20 * step) + le(4, 40 * step) + le(4, 60 * step));
}

TEST(Qcp, WalksItsChunks) {
  // Without a usable offs table the packets are counted, 100 * 20 ms, whatever vrat says; with
  // one, its 90 packets give 1800 ms. Zeros in place of packets cannot be counted, so the 60 of
  // vrat stand and seeking is off. It is also off below one second: 49 packets are too few, 50 are
  // enough. Rows that end at the error expect 0 for the rest.
  const struct {
    const char* name;
    Data chunks;
    int error, seekable, milliseconds;
  } cases[] = {
      {"packets are counted", head(90) + packets(100), 0, 1, 2000},
      {"a table is trusted", head(90) + offsets(5) + packets(100), 0, 1, 1800},
      {"step 0", head(90) + offsets(0) + packets(100), 0, 1, 2000},
      {"texts", head(50) + riff_chunk("labl", {}) + packets(50) + riff_chunk("text", text("odd")), 0, 1,
       1000},
      {"under a second", head(49) + packets(49), 0, 0, 980},
      {"blank packet", head(60) + riff_chunk("data", Data(200)), 0, 0, 1200},
      {"no chunk", Data(1), -5},
      {"unknown chunk", head(50) + riff_chunk("LIST", Data(4)) + packets(50), -5},
      {"long configuration", head(50) + riff_chunk("cnfg", Data(4)) + packets(50), -5},
      {"wrong table size", head(50) + riff_chunk("offs", le(4, 10) + le(4, 1 << 30)) + packets(50), -5},
      {"data beyond the form", head(50) + text("data") + le(4, 1), -5},
      {"other codec", head(50, "75 2B 7C 8D 97 A7 49 ED 98 5E D5 3C 8C C7 5F 84") + packets(50), -6},
  };
  for (const auto& [name, chunks, error, seekable, milliseconds] : cases) {
    const Qcp qcp(qlcm(chunks));
    EXPECT_EQ(std::tuple(qcp.error, qcp.info.seekable, qcp.info.duration),
              std::tuple(error, seekable, ms(milliseconds)))
        << name;
  }
  // A duration handed in by the caller replaces the counted 2000 ms.
  EXPECT_EQ(Qcp(qlcm(cases[0].chunks), 7).info.duration, 7);
  for (int i : {0, 1}) Qcp::check_failures(qlcm(cases[i].chunks), -2);

  const kpix_details evrc = MediaFile(qlcm(head(1, kEvrc) + riff_chunk("data", hex("01 00 00")))).details;
  EXPECT_EQ(std::tuple(evrc.media_type, evrc.aud[0].codec_id, evrc.aud[0].sample_rate,
                       evrc.aud[0].bits_per_sample, evrc.aud[0].bits_per_second),
            std::tuple(311, 311, 8000, 16, 13000));
}

TEST(Qcp, ReadsWholePacketsAndTellsTheirEnd) {
  Qcp qcp(qlcm(head(4) + packets(4)));
  const auto read = [&](int room) {
    const AudioFrame frame = qcp.read(room);
    return std::tuple(frame.result, frame.data, frame.start, frame.end);
  };
  // A packet has 4 bytes: 7 hold one, 8 hold two, and a large room gets what is left.
  EXPECT_EQ(read(7), std::tuple(0, packet(0), 0, ms(20)));
  EXPECT_EQ(read(8), std::tuple(0, packet(1) + packet(2), ms(20), ms(60)));
  EXPECT_EQ(read(99), std::tuple(0, packet(3), ms(60), ms(80)));
  EXPECT_EQ(qcp.read(99).result, 1);
}

TEST(Qcp, SeeksThroughItsOwnTableOrTheFiles) {
  for (const Data& table : {Data(), offsets(8)}) {
    Qcp qcp(qlcm(head(500) + table + packets(500)));
    // 9970 ms lies midway between packets 498 and 499 and goes to the later one, at 9980; 700 ms
    // goes back to the start. The results must be the same with and without the file's table.
    for (const auto& [target, landed] : {std::pair(2500, 2500), {700, 0}, {9970, 9980}, {1000, 1000}}) {
      EXPECT_EQ(qcp.seek(ms(target)), ms(landed));
      EXPECT_EQ(qcp.read(4).data, packet(landed / 20));
    }
    EXPECT_EQ(qcp.seek(INT64_MAX), ms(10000));
  }
}

TEST(Qcp, RealFilesHaveFfprobesPackets) {
  KPIX_NEEDS_CORPUS();
  for (const char* name : {"audio/qcelp.qcp", "audio/evrc.qcp"}) {
    Qcp qcp(read_file(corpus_path(name)));
    // Given room byte by byte, the parser hands out one packet at a time. ffprobe leaves out the rate byte.
    std::vector<std::string> sizes;
    // A read that lacks room must leave the packet in place, so growing the room by one finds its
    // exact size. Setting 0 restarts at 1 for the next packet, and 39 rooms in a row without data
    // end the loop.
    for (int room = 1; room < 40; ++room) {
      if (const size_t size = qcp.read(room).data.size(); size > 0) {
        sizes.push_back(std::to_string(size - 1));
        room = 0;
      }
    }
    EXPECT_EQ(sizes, packet_sizes(corpus_path(name))) << name;
    EXPECT_EQ(qcp.info.duration, ms(20 * sizes.size())) << name;
  }
}

}  // namespace
}  // namespace kpix::test
