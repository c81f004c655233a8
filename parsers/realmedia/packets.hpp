// The packets of one stream, and the frames that they carry.
#pragma once

#include "parsers/realmedia/header.hpp"

namespace kpix::realmedia {

class PacketReader {
 public:
  PacketReader(const Header& header, int stream_number) : header_(header), stream_number_(stream_number) {}

  // Opens a file of its own at the first packet.
  [[nodiscard]] bool open(const kcmn_fal_ops& ops);

  // Reading goes on with the packet at `position`.
  void move_to(int64_t position);
  void rewind() { move_to(header_.data[0].first_packet); }

  // Reads the stream's next packet. 0, KPIX_PARSER_END or a krmfd_err.
  int next();

  FileReader file;
  // Of the last packet.
  uint32_t time_ms = 0;
  uint8_t flags = 0;
  ByteReader payload;

 private:
  bool enter_chunk();

  const Header& header_;
  int stream_number_;
  int chunk_ = 0;
  int64_t position_ = 0;
  Array<uint8_t> buffer_;
};

// Valid until the next one is read.
struct Frame {
  size_t size() const { return head.size() + data.size(); }

  Bytes head;
  Bytes data;
  uint32_t time_ms = 0;
  bool is_key = false;
};

// Each next() below answers as PacketReader's does.

// Gathers the slices of RealVideo frames.
class VideoFrames {
 public:
  int next(PacketReader& packets, Frame& frame);

 private:
  struct Part;

  int begin(const Part& part, const PacketReader& packets);
  int add(const Part& part);

  Array<uint8_t> head_;
  Array<uint8_t> data_;
  bool gathering_ = false;
  bool follows_last_part_ = false;
  bool is_key_ = false;
  uint32_t declared_size_ = 0;
  uint32_t time_ms_ = 0;
  uint16_t sequence_base_ = 0;
};

// Splits AAC packets into access units, and undoes the interleaving of the other codecs' blocks.
class AudioFrames {
 public:
  int next(const AudioFormat& format, PacketReader& packets, Frame& frame);
  // Forgets the rest of the packet or block, for a seek.
  void restart();

 private:
  int next_access_unit(PacketReader& packets, Frame& frame);
  int read_block(const AudioFormat& format, PacketReader& packets);

  ByteReader unit_sizes_;
  Array<uint8_t> interleaved_;
  Array<uint8_t> block_;
  Array<uint32_t> times_ms_;
  uint32_t frames_left_ = 0;
};

}  // namespace kpix::realmedia
