// Seeking without an index. Send times only come near the frames' own times, so they choose where to start
// and the payloads decide.
#include "parsers/asf/stream.hpp"
#include "platform/log.hpp"

namespace kpix::asf {
namespace {

constexpr char kCrawlLogTag[] = "kwmfd_crawl";
constexpr int kKeyRange = 1024;

}  // namespace

// The state of one crawl, during which packet errors carry the crawl's log tag.
struct Stream::Crawl {
  Crawl(Stream& crawled, kpix_time time) : stream(crawled), target(time) { stream.log_tag_ = kCrawlLogTag; }
  ~Crawl() { stream.log_tag_ = kLogTag; }

  Stream& stream;
  const kpix_time target;
  int frames_passed = 0;
  bool passed_target = false;
  std::optional<Mark> key;  // the last one met that is not later than the target
};

int Stream::end_of_data(int64_t position) const {
  log_line(Log::kDebug, kCrawlLogTag, "EOF: fpos(%d), pkt_endpos(%d), pkt_startpos(%d)",
           saturate<int>(position), saturate<int>(header_.data_end), saturate<int>(header_.first_packet));
  return KPIX_PARSER_END;
}

int Stream::send_time(int64_t position, kpix_time& time) {
  if (position >= header_.data_end) return end_of_data(position);
  time = 0;
  if (position < header_.first_packet) return KPIX_PARSER_OK;
  file_.seek(position);
  const Bytes head = file_.peek(Packet::kMaxHeaderSize);
  if (head.size() < Packet::kMaxHeaderSize) {
    return report(KWMFD_ERR_READ, "cannot read packet data\n", kCrawlLogTag);
  }
  Packet packet;
  if (!packet.start(head) || !packet.has_byte_stream_numbers()) {
    return report(KWMFD_ERR_FORMAT, "get time stamp error", kCrawlLogTag);
  }
  time = packet.send_time_ms() * KPIX_TIME_PER_MS;
  return KPIX_PARSER_OK;
}

// Steps away from the estimate in growing strides until the target is passed, then bisects. A packet that
// cannot be read counts as late; if it matters, the scan that follows meets it again. 0 when none is earlier.
int64_t Stream::last_packet_sent_before(kpix_time target) {
  const int64_t end = file_.size() > 0 ? std::min(header_.data_end, file_.size()) : header_.data_end;
  int64_t early = 0;
  int64_t late = (end - header_.first_packet) / header_.packet_size;
  int64_t probe = header_.estimate_packet(target);
  for (int64_t stride = 1; late - early > 1; stride = saturating_mul(stride, 2)) {
    if (probe <= early || probe >= late) probe = early + (late - early) / 2;
    kpix_time sent = 0;
    const bool is_early = send_time(header_.packet_position(probe), sent) == KPIX_PARSER_OK && sent < target;
    (is_early ? early : late) = probe;
    probe = saturating_add(probe, is_early ? stride : -stride);
  }
  return early;
}

int Stream::count_frame(Crawl& crawl) {
  if (piece_->offset != 0 || piece_is_key() || ++crawl.frames_passed < kKeyRange) return KPIX_PARSER_OK;
  log_line(Log::kError, kCrawlLogTag, "Can not find Key Frame, KEYRANGE(%d)", kKeyRange);
  return KWMFD_ERR_NO_KEY;
}

int Stream::scan_packet(int64_t packet, Crawl& crawl) {
  move_to(header_.packet_position(packet));
  int result = load_packet();
  if (result != KPIX_PARSER_OK) return result;
  crawl.passed_target |= packet_.send_time_ms() * KPIX_TIME_PER_MS - header_.preroll > crawl.target;
  for (; (result = find_piece_in_packet()) == KPIX_PARSER_OK; consume_piece()) {
    if (piece_time() > crawl.target) {
      crawl.passed_target = true;
    } else if (piece_is_key()) {
      crawl.key = mark();
    }
    if (!crawl.key && count_frame(crawl) != KPIX_PARSER_OK) return KWMFD_ERR_NO_KEY;
  }
  return result == KPIX_PARSER_END ? KPIX_PARSER_OK : result;
}

// Leaves in the crawl the last key frame that is not later than the target, if there is one.
int Stream::find_key_at_or_before(Crawl& crawl) {
  const int64_t start = last_packet_sent_before(crawl.target);
  // A frame may be sent as much as the preroll after its own time. A file cut short ends where its last whole
  // packet does.
  int result = KPIX_PARSER_OK;
  for (int64_t packet = start; result == KPIX_PARSER_OK && !crawl.passed_target; ++packet) {
    result = scan_packet(packet, crawl);
    if (result == KWMFD_ERR_READ) result = KPIX_PARSER_END;
  }
  for (int64_t packet = start - 1; result >= 0 && !crawl.key && packet >= 0; --packet) {
    result = scan_packet(packet, crawl);
  }
  return result < 0 ? result : KPIX_PARSER_OK;
}

int Stream::crawl_back(kpix_time target, kpix_time& landed) {
  Crawl crawl(*this, target);
  if (const int result = find_key_at_or_before(crawl); result != KPIX_PARSER_OK) return result;
  if (!crawl.key) return find_key_frame(header_.first_packet, landed);
  landed = crawl.key->time;
  return go_to(*crawl.key);
}

// A key frame may be sent long before the target although it is shown after it, so the walk starts from the
// key frame before the target.
int Stream::crawl_forward(kpix_time target, kpix_time& landed) {
  Crawl crawl(*this, target);
  if (const int result = find_key_at_or_before(crawl); result != KPIX_PARSER_OK) return result;
  if (!crawl.key) {
    move_to(header_.first_packet);
  } else if (const int result = go_to(*crawl.key); result != KPIX_PARSER_OK) {
    return result;
  }
  return find_key_frame_after(target, landed);
}

int Stream::find_key_frame_after(kpix_time target, kpix_time& landed) {
  Crawl crawl(*this, target);
  for (;; consume_piece()) {
    if (const int result = find_piece(); result != KPIX_PARSER_OK) return result;
    if (piece_is_key() && piece_time() > target) break;
    if (const int result = count_frame(crawl); result != KPIX_PARSER_OK) return result;
  }
  landed = piece_time();
  return KPIX_PARSER_OK;
}

}  // namespace kpix::asf
