/*
 * Walks the packets of one stream through the file's data chunks and hands out their payloads.
 * PacketReader::next seeks to position_ before each packet, so other code may move `file` in
 * between, as the index loader does. Packets of other streams are passed by their length alone.
 * The payload lies in buffer_, which the next packet of the stream overwrites.
 */
#include "parsers/realmedia/packets.hpp"

namespace kpix::realmedia {

bool PacketReader::open(const kcmn_fal_ops& ops) {
  rewind();
  if (!file.open(ops, KCMN_FAL_STREAM)) return false;
  // The end of the data chunk's header, which the walk could read.
  file.seek(std::max<int64_t>(position_ - 1, 0));
  return !file.peek(1).empty();
}

void PacketReader::move_to(int64_t position) {
  chunk_ = 0;
  position_ = position;
  payload = {};
}

// Finds the data chunk that holds the next packet.
bool PacketReader::enter_chunk() {
  while (position_ >= header_.data[chunk_].extent.end()) {
    if (!header_.data[chunk_].has_next || chunk_ + 1 >= header_.data_count) return false;
    // A seek may have set a position beyond this chunk's first packet, and the walk must not step
    // back.
    position_ = std::max(position_, header_.data[++chunk_].first_packet);
  }
  return true;
}

int PacketReader::next() {
  constexpr int kHeaderSize = 12;
  payload = {};
  file.clear_error();
  while (enter_chunk()) {
    file.seek(position_);
    ByteReader fields = file.sub(kHeaderSize);
    if (!fields.ok()) return KRMFD_ERR_IO;
    const int extension = fields.be16() == 1 ? 1 : 0;
    const int length = fields.be16();
    // The length counts the header: 100 bytes leave 88 of payload, or 87 with the extension byte.
    if (length < kHeaderSize + extension) return KRMFD_ERR_FORMAT;
    // Moved before the stream check and the load, so the next call goes on behind this packet even
    // if loading fails.
    position_ += length;
    if (fields.be16() != stream_number_) continue;

    time_ms = fields.be32();
    fields.skip(1);  // packet group
    flags = fields.u8();
    file.skip(extension);
    const FileReader::Load result = file.load(buffer_, length - kHeaderSize - extension);
    if (result != FileReader::Load::kOk) {
      return result == FileReader::Load::kShort ? KRMFD_ERR_IO : KRMFD_ERR_MEMORY;
    }
    payload = ByteReader(buffer_);
    return KPIX_PARSER_OK;
  }
  return KPIX_PARSER_END;
}

}  // namespace kpix::realmedia

void krmfd_bs_init(kcmn_bsr* reader, const uint8_t* data, int len) {
  kcmn_bsr_init(reader, data, len, nullptr);
}
int krmfd_bs_flush(kcmn_bsr* reader) { return kcmn_bsr_flush(reader, sizeof reader->bit_buf); }
uint32_t krmfd_bs_read(kcmn_bsr* reader, int count) { return kcmn_bsr_read(reader, count); }
int krmfd_bs_skip(kcmn_bsr* reader, int count) { return kcmn_bsr_skip(reader, count); }
void krmfd_bs_skip_to_byte_align(kcmn_bsr* reader) { kcmn_bsr_skip_to_align8(reader); }
