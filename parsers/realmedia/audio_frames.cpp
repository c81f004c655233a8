/*
 * Turns the packets of an audio stream into frames, by one of two paths. AAC packets list the
 * sizes of their units, which are handed out one by one. For other formats a whole block of
 * packets is collected, its units are put back in order, and the block is then handed out in
 * slices of one packet's size. What is left of a packet or block is kept between calls, so
 * `restart` is needed whenever the packet reader is moved.
 */
#include "parsers/realmedia/packets.hpp"

namespace kpix::realmedia {
namespace {

// Where each of the 96 units of a "sipr" block is found.
constexpr uint8_t kVoiceOrder[] = {
    63, 22, 44, 90, 4,  81, 6,  31, 86, 58, 36, 11, 68, 39, 73, 53, 69, 57, 18, 88, 34, 71, 1,  23,
    46, 94, 54, 27, 75, 50, 30, 7,  70, 92, 20, 74, 10, 37, 85, 13, 56, 41, 87, 65, 2,  59, 24, 47,
    79, 93, 29, 89, 52, 15, 26, 95, 40, 17, 9,  45, 60, 76, 62, 0,  64, 43, 66, 83, 12, 16, 32, 21,
    72, 14, 35, 28, 61, 80, 78, 48, 77, 5,  82, 67, 84, 38, 8,  42, 19, 51, 3,  91, 33, 49, 25, 55};

// Where unit `k` of a block was sent.
uint32_t source_unit(const AudioFormat& format, uint32_t k) {
  // The table covers 96 units; a later one keeps its place.
  if (format.order == AudioFormat::Order::kVoice) return k < std::size(kVoiceOrder) ? kVoiceOrder[k] : k;
  if (format.order == AudioFormat::Order::kStored) return ByteReader(format.stored_order).at(2 * k).be16();
  // Column by column, the even packets before the odd ones.
  const uint32_t rows = format.packets_per_block, even_rows = (rows + 1) / 2, place = k % rows;
  // With five rows, places 0 to 2 give rows 0, 2 and 4, and places 3 and 4 give rows 1 and 3.
  const uint32_t row = place < even_rows ? 2 * place : 2 * (place - even_rows) + 1;
  // Column plus units per packet times row: with 4 rows of 10 units, unit 5 is in column 1 at
  // place 1, so row 2, and comes from unit 21. This order is chosen only for a nonzero unit size,
  // so the divisor is not 0.
  return k / rows + format.frame_size / (format.unit_bits / 8) * row;
}

// `to` starts as a copy of `from`; a unit whose source lies outside the block stays as it is.
void deinterleave(const AudioFormat& format, Bytes from, uint8_t* to) {
  // Counted in half bytes because a "sipr" unit need not fill whole bytes: 116 bits are 29
  // nibbles.
  const size_t nibbles = format.unit_bits / 4;
  if (format.order == AudioFormat::Order::kPlain || nibbles == 0) return;
  const size_t units = from.size() * 2 / nibbles;
  for (uint32_t k = 0; k < units; ++k) {
    const size_t source = source_unit(format, k);
    if (source >= units) continue;
    if (nibbles % 2 == 0) {
      copy_bytes(to + k * nibbles / 2, from.subspan(source * nibbles / 2, nibbles / 2));
      continue;
    }
    // The low half of a byte comes first. With 29 nibbles, unit 1 starts at nibble 29, the high
    // half of byte 14, whose low half belongs to unit 0 and must be kept.
    for (size_t in = source * nibbles, out = k * nibbles; out < (k + 1) * nibbles; ++in, ++out) {
      const int nibble = from[in / 2] >> in % 2 * 4 & 0xF;
      to[out / 2] =
          static_cast<uint8_t>(out % 2 ? (to[out / 2] & 0x0F) | nibble << 4 : (to[out / 2] & 0xF0) | nibble);
    }
  }
}

// The packets of a block often all carry the time of the first.
void spread_times(const AudioFormat& format, std::span<uint32_t> times_ms) {
  const uint32_t bytes_per_second = format.bytes_per_minute / 60;
  if (bytes_per_second == 0 || std::ranges::count(times_ms, times_ms[0]) != std::ssize(times_ms)) return;
  // 60000 bytes a minute are 1000 a second, so packets of 200 bytes lie 200 ms apart.
  const uint32_t step = format.frame_size * 1000 / bytes_per_second;
  for (size_t i = 1; i < times_ms.size(); ++i) times_ms[i] = times_ms[i - 1] + step;
}

}  // namespace

void AudioFrames::restart() {
  unit_sizes_ = {};
  frames_left_ = 0;
}

int AudioFrames::next_access_unit(PacketReader& packets, Frame& frame) {
  // A packet may list no units, so this reads on until one does. The upper 12 bits of the first
  // field are the count: 0x0030 means three units and six bytes of sizes.
  while (unit_sizes_.empty()) {
    if (const int result = packets.next(); result != KPIX_PARSER_OK) return result;
    unit_sizes_ = packets.payload.sub(2 * (packets.payload.be16() >> 4));
    if (!unit_sizes_.ok()) return KRMFD_ERR_STATE;
  }
  frame = {.data = packets.payload.take(unit_sizes_.be16()), .time_ms = packets.time_ms};
  if (packets.payload.ok()) return frame.data.empty() ? int{KRMFD_ERR_ARG} : KPIX_PARSER_OK;
  // The unit runs past the packet, so the sizes still listed are useless; the next call starts
  // with a new packet.
  restart();
  return KRMFD_ERR_STATE;
}

// The buffers grow with the packets that are really there, whatever size the description declares.
int AudioFrames::read_block(const AudioFormat& format, PacketReader& packets) {
  if (format.block_size() == 0) return KRMFD_ERR_ARG;
  interleaved_.clear();
  times_ms_.clear();
  while (times_ms_.size() < format.packets_per_block) {
    if (const int result = packets.next(); result != KPIX_PARSER_OK) return result;
    // Slices are cut at multiples of the frame size, so a packet of another length would shift all
    // that follow.
    if (packets.payload.remaining() != format.frame_size) return KRMFD_ERR_STATE;
    if (!interleaved_.append(packets.payload.rest()) || !times_ms_.push_back(packets.time_ms)) {
      return KRMFD_ERR_MEMORY;
    }
  }
  block_.clear();
  if (!block_.append(interleaved_)) return KRMFD_ERR_MEMORY;
  deinterleave(format, interleaved_, block_.data());
  spread_times(format, times_ms_);
  // Set last, so that after a failure the next call collects a new block.
  frames_left_ = format.packets_per_block;
  return KPIX_PARSER_OK;
}

int AudioFrames::next(const AudioFormat& format, PacketReader& packets, Frame& frame) {
  if (format.is_aac()) return next_access_unit(packets, frame);
  if (frames_left_ == 0) {
    if (const int result = read_block(format, packets); result != KPIX_PARSER_OK) return result;
  }
  // Counts up while the rest counts down: of six packets, 6 left gives index 0 and 5 left gives
  // index 1.
  const size_t index = format.packets_per_block - frames_left_--;
  frame = {.data = Bytes(block_).subspan(index * format.frame_size, format.frame_size),
           .time_ms = times_ms_[index]};
  return KPIX_PARSER_OK;
}

}  // namespace kpix::realmedia
