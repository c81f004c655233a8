// Packets to frames.
#include "parsers/asf/stream.hpp"
#include "platform/log.hpp"

namespace kpix::asf {
namespace {

constexpr size_t kSampleIdSize = 8;

int open_mode(const Header& header, const Track& track) {
  if (track.kind == KWMFD_STREAM_VIDEO) return KCMN_FAL_STREAM | KCMN_FAL_VIDEO;
  return track.kind == KWMFD_STREAM_AUDIO && header.video_count == 0 ? KCMN_FAL_READ : KCMN_FAL_STREAM;
}

}  // namespace

int report(int result, const char* message, const char* tag) {
  log_line(Log::kError, tag, "%s", message);
  return result;
}

int Stream::open(const kcmn_fal_ops& ops) {
  if (!file_.open(ops, open_mode(header_, track_))) {
    return report(KWMFD_ERR_READ, "[kwmfds_open] fopen() failed");
  }
  if (const ObjectHeader object = read_object_header(file_); !file_.ok() || !object.is(KWMF_GUID_HDR)) {
    report(0, file_.ok() ? "wmf header parsing failed, mismatched object_id" : "wmf header parsing failed");
    return report(KWMFD_ERR_FORMAT, "ERR: stream open failed");
  }
  if (!packet_bytes_.reserve(std::min<int64_t>(header_.max_packet_size, file_.size()))) {
    return KWMFD_ERR_MEMORY;
  }
  if (KeyIndex& index = header_.index; owns_index() && index.needs_origin() && index.rows() > 1) {
    move_to(header_.packet_position(index.packet(1)));
    index.set_origin(find_piece() == KPIX_PARSER_OK ? piece_time() : 0);
  }
  move_to(header_.first_packet);
  return KPIX_PARSER_OK;
}

void Stream::move_to(int64_t position) {
  next_position_ = position;
  packet_ = {};
  compressed_ = {};
  piece_.reset();
}

int Stream::load_packet() {
  if (next_position_ >= header_.data_end && log_tag_ != kLogTag) return end_of_data(next_position_);
  if (next_position_ < header_.first_packet || next_position_ >= header_.data_end) return KPIX_PARSER_END;
  if (header_.packet_size > header_.max_packet_size) {
    log_line(Log::kError, log_tag_, "cannot read, buffer to small. max packet size = %d, read size = %d",
             header_.max_packet_size, saturate<int>(header_.packet_size));
    return KWMFD_ERR_BUFFER;
  }
  file_.seek(next_position_);
  if (file_.load(packet_bytes_, header_.packet_size) != FileReader::Load::kOk) {
    return report(KWMFD_ERR_READ, "cannot read packet data", log_tag_);
  }
  packet_position_ = std::exchange(next_position_, file_.position());
  pieces_consumed_ = 0;
  return packet_.start(packet_bytes_) ? KPIX_PARSER_OK
                                      : report(KWMFD_ERR_FORMAT, "packet demuxing error", log_tag_);
}

// KPIX_PARSER_END when the packet has no more of this stream.
int Stream::find_piece_in_packet() {
  while (!piece_) {
    if (!compressed_.data.empty()) {
      ByteReader objects(compressed_.data);
      const Bytes object = objects.take(objects.u8());
      compressed_.data = objects.rest();
      if (!objects.ok()) return report(KWMFD_ERR_FORMAT, "packet demuxing error", log_tag_);
      piece_ = compressed_;
      piece_->data = object;
      piece_->object_size = static_cast<uint32_t>(object.size());
      compressed_.time_ms += compressed_.time_delta_ms;
      break;
    }
    if (!packet_.has_payload()) return KPIX_PARSER_END;
    Payload payload;
    if (const Packet::Fault fault = packet_.next(payload); fault != Packet::Fault::kNone) {
      if (fault == Packet::Fault::kLength) report(0, "payload data length error", log_tag_);
      return report(KWMFD_ERR_FORMAT, "packet demuxing error", log_tag_);
    }
    if (payload.stream_number != track_.number) continue;
    if (payload.is_compressed) {
      compressed_ = payload;
    } else {
      piece_ = payload;
    }
  }
  return KPIX_PARSER_OK;
}

int Stream::find_piece() {
  for (;;) {
    if (const int found = find_piece_in_packet(); found != KPIX_PARSER_END) return found;
    if (const int loaded = load_packet(); loaded != KPIX_PARSER_OK) return loaded;
  }
}

void Stream::consume_piece() {
  piece_.reset();
  ++pieces_consumed_;
}

int Stream::go_to(const Mark& mark) {
  move_to(mark.position);
  for (int passed = 0;; ++passed) {
    if (const int result = find_piece(); result != KPIX_PARSER_OK || passed == mark.piece) return result;
    consume_piece();
  }
}

int Stream::peek_frame(FrameInfo& frame) {
  const int result = find_piece();
  if (result != KPIX_PARSER_OK) return result;
  last_frame_ = mark();
  // Callers allocate what is answered here, and no frame is larger than its file.
  const int64_t limit = file_.size() > 0 ? file_.size() : INT_MAX;
  frame = {.size = saturate<int>(std::min<int64_t>(piece_->object_size, limit)), .start = piece_time()};
  return result;
}

void Stream::note_piece(kwmfd_frm_detail& detail) const {
  if (detail.piece_count < KWMFD_MAX_PIECES) {
    detail.piece_size[detail.piece_count++] = static_cast<int32_t>(piece_->data.size());
  }
  const uint64_t from_end = uint64_t{track_.extended.bytes_after_sample_id} + kSampleIdSize;
  if ((header_.protection.kinds & KWMFD_PROTECTION_SYSTEM) && from_end <= piece_->replicated.size()) {
    copy_bytes(detail.sample_id, piece_->replicated.last(static_cast<size_t>(from_end)).first(kSampleIdSize));
    detail.sample_id_length = kSampleIdSize;
  }
}

int Stream::read_frame(std::span<uint8_t> to, FrameInfo& frame, kwmfd_frm_detail* detail) {
  if (const int result = peek_frame(frame); result != KPIX_PARSER_OK) return result;
  // Refused before anything is consumed, so that the caller can come back with more room.
  if (piece_->offset == 0 && std::cmp_greater(frame.size, to.size())) {
    if (!piece_->is_compressed) return report(KWMFD_ERR_BUFFER, "TOO SMALL BUF");
    log_line(Log::kError, kLogTag, "TOO SMALL BUF: %d bytes, frame size %d bytes",
             static_cast<int>(to.size()), frame.size);
    return KWMFD_ERR_BUFFER;
  }
  size_t fill = 0;
  for (bool complete = false; !complete; consume_piece()) {
    if (const int result = find_piece(); result != KPIX_PARSER_OK) return result;
    const Bytes data = piece_->data;
    if (data.size() > to.size() - fill) return report(KWMFD_ERR_BUFFER, "TOO SMALL BUF");
    copy_bytes(to.data() + fill, data);
    fill += data.size();
    if (detail) note_piece(*detail);
    complete = uint64_t{piece_->offset} + data.size() == piece_->object_size || fill == piece_->object_size;
  }
  frame.size = static_cast<int>(fill);
  return KPIX_PARSER_OK;
}

}  // namespace kpix::asf
