// An open stream: its place among the packets, and the ways to move it.
#pragma once

#include <optional>

#include "parsers/asf/header.hpp"
#include "parsers/asf/packet.hpp"

namespace kpix::asf {

inline constexpr char kLogTag[] = "kwmfd";

// Logs an error and passes `result` on.
int report(int result, const char* message, const char* tag = kLogTag);

struct FrameInfo {
  int size = 0;
  kpix_time start = 0;
};

// Operations answer a kpix_parser_result or a kwmfd_result.
class Stream {
 public:
  Stream(Header& header, int index) : header_(header), track_(header.tracks[index]) {}

  int open(const kcmn_fal_ops& ops);
  const Track& track() const { return track_; }
  bool owns_index() const { return &track_ == &header_.tracks[header_.index_owner]; }

  // frames.cpp
  int peek_frame(FrameInfo& frame);
  int read_frame(std::span<uint8_t> to, FrameInfo& frame, kwmfd_frm_detail* detail);

  // seek.cpp
  int seek(const kpix_time* target, kpix_time& landed, int mode);
  int find_key_frame(int64_t position, kpix_time& landed);
  int step(kpix_time& landed);

  // crawl.cpp
  int crawl_back(kpix_time target, kpix_time& landed);
  int crawl_forward(kpix_time target, kpix_time& landed);
  // From the stream's position, the first key frame later than the target.
  int find_key_frame_after(kpix_time target, kpix_time& landed);
  int send_time(int64_t position, kpix_time& time);

 private:
  // Says, during a crawl, that it has run into the end of the data.
  int end_of_data(int64_t position) const;

  // A place that go_to() returns to: a packet, and how many of the stream's pieces precede this one in it.
  struct Mark {
    int64_t position;
    int piece;
    kpix_time time;
  };

  void move_to(int64_t position);
  int load_packet();
  int find_piece_in_packet();
  int find_piece();
  void consume_piece();
  int go_to(const Mark& mark);
  Mark mark() const { return {packet_position_, pieces_consumed_, piece_time()}; }
  kpix_time piece_time() const { return header_.frame_time(piece_->time_ms); }
  bool piece_is_key() const {
    return piece_->offset == 0 && (piece_->is_key || track_.kind == KWMFD_STREAM_AUDIO);
  }
  void note_piece(kwmfd_frm_detail& detail) const;

  int find_key_frame(kpix_time& landed);
  int rewind(kpix_time& landed);
  int try_row(int row, kpix_time& landed);
  int seek_next_row(const kpix_time* target, kpix_time& landed);
  int seek_previous_row(kpix_time& landed);
  int seek_row_at_or_before(int row, kpix_time target, kpix_time& landed);
  int seek_nearest_row(int row, kpix_time target, kpix_time& landed);

  struct Crawl;
  int64_t last_packet_sent_before(kpix_time target);
  int count_frame(Crawl& crawl);
  int scan_packet(int64_t packet, Crawl& crawl);
  int find_key_at_or_before(Crawl& crawl);

  Header& header_;
  const Track& track_;
  const char* log_tag_ = kLogTag;
  int row_ = 0;

  int64_t next_position_ = 0;
  int64_t packet_position_ = 0;
  Array<uint8_t> packet_bytes_;
  Packet packet_;
  Payload compressed_;  // what is left of a compressed payload
  // The next piece of a frame: a payload of this stream, or one media object of a compressed payload.
  std::optional<Payload> piece_;
  int pieces_consumed_ = 0;
  std::optional<Mark> last_frame_;
  FileReader file_;
};

// Moves an open stream to the key frame after the frame last read, whether or not the index lists it.
bool step_to_next_key_frame(kwmfds_handle* stream, kpix_time& landed);

}  // namespace kpix::asf
