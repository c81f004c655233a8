/*
 * Parses one packet front to back with a single reader, so the fields have to be read in the order
 * in which they stand, even those whose value is dropped. start() takes the packet header and sets
 * how many payloads follow; next() then yields them one by one from where the reader stopped. The
 * property and payload flags kept from the header tell next() how wide its fields are.
 */
#include "parsers/asf/packet.hpp"

#include <utility>

namespace kpix::asf {
namespace {

constexpr uint8_t kHasErrorCorrection = 0x80;
constexpr uint8_t kTwoErrorCorrectionBytes = 0x82;
constexpr uint8_t kSeveralPayloads = 0x01;
constexpr uint8_t kPayloadCountMask = 0x3F;
constexpr uint8_t kKeyFrame = 0x80;

// Where the length types stand in the length type flags, the property flags and the payload flags.
constexpr int kSequenceType = 1, kPaddingType = 3, kPacketLengthType = 5;
constexpr int kReplicatedType = 0, kOffsetType = 2, kObjectNumberType = 4, kStreamNumberType = 6;
constexpr int kPayloadLengthType = 6;

enum LengthType { kAbsent, kByte, kWord, kDoubleWord };

constexpr size_t kCompressedMark = 1;

// Each type is two bits wide. Property flags of 0x5D, for example, give a byte for the replicated
// length, a double word for the offset and a byte each for the object and stream numbers.
LengthType length_type(uint8_t flags, int shift) { return static_cast<LengthType>(flags >> shift & 3); }

}  // namespace

uint32_t Packet::field(uint8_t flags, int shift) {
  switch (length_type(flags, shift)) {
    case kByte: return body_.u8();
    case kWord: return body_.le16();
    case kDoubleWord: return body_.le32();
    default: return 0;
  }
}

bool Packet::has_byte_stream_numbers() const {
  return length_type(property_flags_, kStreamNumberType) == kByte;
}

bool Packet::start(Bytes packet) {
  body_ = ByteReader(packet);
  // Stays 0 when the header is rejected, so that has_payload() is false then.
  payloads_left_ = 0;
  if (body_.peek() & kHasErrorCorrection) {
    if (body_.u8() != kTwoErrorCorrectionBytes) return false;
    body_.skip(2);
  }
  const uint8_t flags = body_.u8();
  property_flags_ = body_.u8();
  const uint32_t length = field(flags, kPacketLengthType);
  field(flags, kSequenceType);
  padding_ = field(flags, kPaddingType);
  send_time_ms_ = body_.le32();
  body_.skip(sizeof(uint16_t));  // duration
  has_several_payloads_ = flags & kSeveralPayloads;
  if (has_several_payloads_) payload_flags_ = body_.u8();
  // Padding is counted back from the declared end, so a packet of 3200 bytes that declares 3000
  // must lose its last 200 first.
  if (length_type(flags, kPacketLengthType) != kAbsent && length < packet.size() && body_.ok()) {
    body_ = ByteReader(packet.first(length)).at(body_.position());
  }
  if (!body_.ok()) return false;
  payloads_left_ = has_several_payloads_ ? payload_flags_ & kPayloadCountMask : 1;
  return true;
}

Packet::Fault Packet::next(Payload& payload) {
  // Put back only on success: after a fault has_payload() is false, as the start of the next
  // payload is unknown.
  const int left = std::exchange(payloads_left_, 0);
  const uint8_t stream = body_.u8();
  field(property_flags_, kObjectNumberType);
  const uint32_t offset = field(property_flags_, kOffsetType);
  payload = {.stream_number = stream & ~kKeyFrame,
             .is_key = (stream & kKeyFrame) != 0,
             .time_ms = send_time_ms_,
             .replicated = body_.take(field(property_flags_, kReplicatedType))};
  // With a single replicated byte the offset field holds the time instead, and the byte is the
  // time step between the objects.
  if (payload.replicated.size() == kCompressedMark) {
    payload.is_compressed = true;
    payload.time_ms = offset;
    payload.time_delta_ms = payload.replicated[0];
  } else if (!payload.replicated.empty()) {
    ByteReader replicated(payload.replicated);
    payload.offset = offset;
    payload.object_size = replicated.le32();
    payload.time_ms = replicated.le32();
    if (!replicated.ok()) return Fault::kFields;
  }
  if (!body_.ok()) return Fault::kFields;

  // A lone payload has no length field and runs up to the padding. With 20 bytes left and a
  // padding of 24 the 64-bit difference wraps to a huge length, not to a small one that would fit.
  payload.data = body_.take(has_several_payloads_ ? field(payload_flags_, kPayloadLengthType)
                                                  : uint64_t{body_.remaining()} - padding_);
  if (!body_.ok()) return Fault::kLength;
  if (payload.replicated.empty()) payload.object_size = static_cast<uint32_t>(payload.data.size());
  payloads_left_ = left - 1;
  return Fault::kNone;
}

}  // namespace kpix::asf
