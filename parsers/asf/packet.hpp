// One data packet and its payloads: Advanced Systems Format, 5.2.
#pragma once

#include "common/byte_reader.hpp"

namespace kpix::asf {

struct Payload {
  int stream_number = 0;
  bool is_key = false;
  uint32_t offset = 0;  // into its media object
  uint32_t object_size = 0;
  uint32_t time_ms = 0;
  Bytes replicated;
  Bytes data;
  // A compressed payload holds whole media objects, each behind a length byte, this far apart in time.
  bool is_compressed = false;
  uint8_t time_delta_ms = 0;
};

class Packet {
 public:
  static constexpr size_t kMaxHeaderSize = 32;

  // Reads the packet's header. False when it is malformed.
  [[nodiscard]] bool start(Bytes packet);

  uint32_t send_time_ms() const { return send_time_ms_; }
  // The format allows stream numbers of one byte only.
  bool has_byte_stream_numbers() const;

  bool has_payload() const { return payloads_left_ > 0 && body_.remaining() != padding_; }

  enum class Fault { kNone, kFields, kLength };
  [[nodiscard]] Fault next(Payload& payload);

 private:
  uint32_t field(uint8_t flags, int shift);

  ByteReader body_;
  uint32_t padding_ = 0;
  uint32_t send_time_ms_ = 0;
  int payloads_left_ = 0;
  uint8_t property_flags_ = 0;
  uint8_t payload_flags_ = 0;
  bool has_several_payloads_ = false;
};

}  // namespace kpix::asf
