/*
 * Puts RealVideo frames back together from the pieces in a stream's packets. VideoFrames::next
 * reads one Part after another, starts a frame at a part that begins one and adds parts until one
 * ends it, taking further packets as needed. A packet may hold several frames, so the rest of its
 * payload waits in PacketReader for the next call.
 */
#include "common/bit_reader.hpp"
#include "parsers/realmedia/packets.hpp"

namespace kpix::realmedia {
namespace {

constexpr int kKeyFrameFlag = 2;

// The head of a frame as it is handed out.
constexpr size_t kTimeAt = 4, kSequenceAt = 8, kFlagsAt = 10, kSliceCountAt = 16, kHeadSize = 20;
constexpr size_t kSliceEntrySize = 8;

uint32_t read_number(BitReader& bits) { return bits.read(bits.flag() ? 14 : 30); }

}  // namespace

// A piece of a payload: a frame, or one slice of a frame.
struct VideoFrames::Part {
  enum Kind { kSlice, kWholePayload, kLastSlice, kOneOfSeveral };

  bool read(ByteReader& payload, uint32_t packet_time_ms);

  // A last slice that holds the whole frame also begins it. The kinds without slice numbers keep
  // slice 1, so they begin and end a frame at once.
  bool begins_frame() const { return kind == kLastSlice ? bytes.size() == frame_size : slice <= 1; }
  bool ends_frame() const { return kind != kSlice || slice >= slice_count; }

  Kind kind = kSlice;
  uint32_t slice_count = 1;
  uint32_t slice = 1;
  bool broken_up = false;  // cut to fit the packets, not at slices
  uint32_t frame_size = 0;
  uint32_t time_ms = 0;
  uint8_t sequence = 0;
  Bytes bytes;
};

bool VideoFrames::Part::read(ByteReader& payload, uint32_t packet_time_ms) {
  BitReader bits(payload.rest());
  uint32_t length = 0;
  time_ms = packet_time_ms;
  kind = static_cast<Kind>(bits.read(2));
  if (kind == kWholePayload) {
    bits.skip(6);
  } else if (kind == kOneOfSeveral) {
    bits.skip(7);
    length = read_number(bits);
    bits.skip(1);
    time_ms = read_number(bits);
  } else {
    // With two short numbers this head takes 2+7+7+1+15+1+15+8 = 56 bits, so the slice's bytes
    // start 7 bytes on.
    slice_count = bits.read(7);
    slice = bits.read(7);
    broken_up = bits.flag();
    frame_size = read_number(bits);
    bits.skip(1);
    length = read_number(bits);  // the offset, in any slice but the last
  }
  sequence = static_cast<uint8_t>(bits.read(8));
  payload.skip(bits.position() / 8);
  bytes = payload.take(kind == kSlice || kind == kWholePayload ? payload.remaining() : length);
  if (kind == kWholePayload || kind == kOneOfSeveral) frame_size = static_cast<uint32_t>(bytes.size());
  return payload.ok();
}

int VideoFrames::begin(const Part& part, const PacketReader& packets) {
  head_.clear();
  data_.clear();
  if (!head_.resize(kHeadSize)) return KRMFD_ERR_MEMORY;
  store_be<uint32_t>(&head_[kTimeAt], part.time_ms);
  store_be<uint16_t>(&head_[kSequenceAt], static_cast<uint16_t>(sequence_base_ + part.sequence));
  store_be<uint16_t>(&head_[kFlagsAt], packets.flags);
  // Parts number frames in 8 bits and the head in 16: after 255 the base rises by 256, so the next
  // frame, 0, is written as 256.
  if (part.sequence == UINT8_MAX) sequence_base_ += UINT8_MAX + 1;
  declared_size_ = part.frame_size;
  time_ms_ = packets.time_ms;
  // The packet that ends a key frame has the flag, and may be filled up with the frames after it.
  is_key_ = (packets.flags & kKeyFrameFlag) && !follows_last_part_;
  gathering_ = true;
  return KPIX_PARSER_OK;
}

int VideoFrames::add(const Part& part) {
  // This check keeps data_ within the declared size, so the subtraction cannot wrap.
  if (part.bytes.size() > declared_size_ - data_.size()) return KRMFD_ERR_FORMAT;
  // The offset is taken before the bytes are added: slices of 100 and 60 bytes get entries with 0
  // and 100. The pieces of a broken-up frame share the first entry.
  if (head_.size() == kHeadSize || !part.broken_up) {
    uint8_t entry[kSliceEntrySize];
    store_be<uint32_t>(entry, 1);
    store_be<uint32_t>(entry + 4, static_cast<uint32_t>(data_.size()));
    if (!head_.append(entry)) return KRMFD_ERR_MEMORY;
  }
  return data_.append(part.bytes) ? int{KPIX_PARSER_OK} : KRMFD_ERR_MEMORY;
}

int VideoFrames::next(PacketReader& packets, Frame& frame) {
  for (gathering_ = false;;) {
    while (packets.payload.empty()) {
      if (const int result = packets.next(); result != KPIX_PARSER_OK) return result;
      follows_last_part_ = false;
    }
    Part part;
    if (!part.read(packets.payload, packets.time_ms)) return KRMFD_ERR_FORMAT;
    if (part.begins_frame()) {
      if (const int result = begin(part, packets); result != KPIX_PARSER_OK) return result;
    }
    // Set after begin(), so a last slice that is a frame by itself can still be a key frame.
    follows_last_part_ |= part.kind == Part::kLastSlice;
    // The start of this frame was not seen, as after a seek into its middle, so the part is passed
    // over.
    if (!gathering_) continue;
    if (const int result = add(part); result != KPIX_PARSER_OK) return result;
    if (part.ends_frame()) break;
  }
  if (data_.empty()) return KRMFD_ERR_ARG;
  frame = {head_, data_, time_ms_, is_key_};
  store_be<uint32_t>(&head_[0], static_cast<uint32_t>(frame.size()));
  store_be<uint32_t>(&head_[kSliceCountAt],
                     static_cast<uint32_t>((head_.size() - kHeadSize) / kSliceEntrySize));
  return KPIX_PARSER_OK;
}

}  // namespace kpix::realmedia
