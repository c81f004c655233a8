// Reading, counting and seeking the packets.
#include "parsers/qcp/parser.hpp"

using namespace kpix;
using qcp::kPacketDuration;

namespace {

constexpr kpix_time kStepUnit = KPIX_TIME_PER_SECOND / 10;
constexpr uint32_t kPacketsPerSecond = KPIX_TIME_PER_SECOND / kPacketDuration;
// Without a usable packet count the table is sized by this: 5000 bytes of data allow for 50
// seconds.
constexpr int64_t kLeastBytesPerSecond = 100;

int payload_size(const kqcpfd_info& info, uint8_t rate) {
  return rate < KQCPFD_RATES ? info.payload_sizes[rate] : 0;
}

// Walks all the data once, notes where each full second of packets ends and replaces the declared
// packet count by the counted one. Data of no bytes is accepted and leaves table and count as they
// were.
int build_offsets(kqcpfd_handle& parser) {
  FileReader& file = parser.file;
  kqcpfd_info& info = parser.info;
  parser.seek_data(0);
  const int64_t size = parser.data_left();
  if (size == 0) return KPIX_PARSER_OK;
  // A packet takes at least its rate byte, so a count that is not below the data size is not
  // believed.
  const bool plausible = info.packet_count != 0 && info.packet_count < size;
  const auto wanted =
      static_cast<size_t>(plausible ? info.packet_count / kPacketsPerSecond : size / kLeastBytesPerSecond);
  if (wanted == 0) return KQCPFD_ERR_FORMAT;

  parser.step = KPIX_TIME_PER_SECOND / kStepUnit;
  parser.offsets.clear();
  // Stays 0 if the walk below fails, since the table is then incomplete.
  info.seekable = 0;
  uint32_t packets = 0;
  while (parser.data_left() > 0) {
    const uint8_t rate = file.u8();
    if (!file.ok()) break;
    if (rate == 0 || rate >= KQCPFD_RATES) return KQCPFD_ERR_FORMAT;
    file.skip(payload_size(info, rate));
    // At 50 packets a second, packet 50 gives the first entry and packet 100 the second. Once the
    // table is full, the walk goes on for the count alone.
    if (++packets % kPacketsPerSecond != 0 || parser.offsets.size() == wanted) continue;
    if (!parser.offsets.push_back(saturate<uint32_t>(file.position() - parser.data_start))) {
      return KQCPFD_ERR_MEMORY;
    }
  }
  info.seekable = 1;
  info.packet_count = packets;
  return KPIX_PARSER_OK;
}

// Stores whole packets and counts their bytes in `stored`.
int read_packets(kqcpfd_handle& parser, std::span<uint8_t> buffer, size_t& stored) {
  if (buffer.empty()) return KPIX_PARSER_OK;
  if (parser.packet >= parser.info.packet_count) return KPIX_PARSER_END;
  for (; parser.packet < parser.info.packet_count; ++parser.packet) {
    const Bytes rate = parser.file.peek(1);
    // The file ended early: packets already stored are still handed out, and a call that has
    // stored nothing reports the error.
    if (rate.empty()) return stored > 0 ? KPIX_PARSER_OK : int{KQCPFD_ERR_FILE};
    const size_t size = 1 + payload_size(parser.info, rate[0]);
    // The packet was only peeked at, so it is still there for the next call.
    if (size > buffer.size() - stored) break;
    stored += parser.file.read_up_to(&buffer[stored], size);
  }
  return KPIX_PARSER_OK;
}

kpix_time current_time(const kqcpfd_handle& parser) { return saturating_mul(parser.packet, kPacketDuration); }

}  // namespace

int kqcpfd_make_OFFS(kqcpfd_handle* handle) { return run_step(handle, KQCPFD_ERR_HANDLE, build_offsets); }

int kqcpfd_get_frm(kqcpfd_handle* handle, void* buffer, int room, int* len, kpix_time* start,
                   kpix_time* end) {
  if (!handle_cast<kqcpfd_handle>(handle) || (!buffer && room > 0)) return KQCPFD_ERR_HANDLE;
  // Taken before the read moves `packet`: three packets from number 10 on run from 200 to 260 ms.
  set_optional(start, current_time(*handle));
  size_t stored = 0;
  const int result = read_packets(*handle, {static_cast<uint8_t*>(buffer), saturate<size_t>(room)}, stored);
  set_optional(len, static_cast<int>(stored));
  set_optional(end, current_time(*handle));
  return result;
}

int kqcpfd_seek(kqcpfd_handle* handle, const kpix_time* target, kpix_time* landed) {
  if (!handle_cast<kqcpfd_handle>(handle) || !target) return KQCPFD_ERR_HANDLE;
  if (*target < 0) return KPIX_PARSER_OK;
  kqcpfd_handle& parser = *handle;
  const kpix_time step = parser.step * kStepUnit;
  // `step` is 0 until a table is built, so the test for no offsets has to come before the
  // division.
  const int64_t steps =
      parser.offsets.empty() ? 0 : std::min<int64_t>(*target / step, parser.offsets.isize() - 1);
  // For 2.5 seconds and a long enough table `steps` is 2: the second entry leads to packet 100,
  // and the loop below passes 25 more.
  parser.seek_data(steps > 0 ? parser.offsets[static_cast<size_t>(steps) - 1] : 0);
  parser.packet = steps * step / kPacketDuration;

  for (; steps > 0 && current_time(parser) < std::min(*target, parser.info.duration); ++parser.packet) {
    const Bytes rate = parser.file.peek(1);
    if (rate.empty()) break;
    parser.file.skip(1 + payload_size(parser.info, rate[0]));
  }
  set_optional(landed, current_time(parser));
  return KPIX_PARSER_OK;
}
