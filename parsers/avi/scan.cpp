// What the strategies share, and finding chunks without an index.
#include "parsers/avi/demuxer.hpp"
#include "platform/log.hpp"

namespace kpix::avi {
namespace {

// Finds a stream's chunks by walking chunk headers from the current position, and notes the time
// and the key frames of what it passes. The limited scan steps over known chunks by their size and
// searches for the next frame id where the header is unknown. Without an index, next() builds on
// that scan: it times the chunk and caches keys, and find() can answer only for the stretch
// already read.
constexpr char kLogTag[] = "kavid_noidx";
constexpr size_t kKeyTestBytes = 256;

bool can_be_skipped(uint32_t id) { return is_frame_id(id) || id == fourcc_le("JUNK") || id == kIdx1; }

}  // namespace

std::optional<Key> KeyCache::find(kpix_time time) const {
  if (keys_.empty()) return {};
  // With keys at 0, 10 and 20, a time of 15 has 20 as the first later key and gives 10. A time of
  // exactly 10 gives 10 too.
  const Key* later = std::ranges::upper_bound(keys_, time, {}, &Key::time);
  return later == keys_.begin() ? *later : later[-1];
}

Strategy::Strategy(kavids_handle& stream, kavid_indx_kind kind, const char* log_tag)
    : stream_(stream),
      demuxer_(stream.demuxer),
      file_(stream.file),
      pace_(stream.clock),
      log_tag_(log_tag),
      kind_(kind) {}

Owner<Strategy> Indexed::opened(Owner<Indexed> strategy, const IndexNames& names, IndexUse use) {
  if (!strategy) {
    log_line(Log::kError, kDemuxerLogTag, "kcmn_malloc() failed");
  } else if (strategy->full_ && !strategy->second_file_.open(strategy->demuxer_.ops, kIndexFileMode)) {
    log_line(Log::kError, kDemuxerLogTag, "fopen() failed");
  } else if (strategy->open()) {
    return strategy;
  }
  log_line(Log::kError, names.tag(use), "kavi_%s_ctor() failed", names.name);
  return nullptr;
}

std::optional<Chunk> Strategy::scan() { return scan({kLogTag}); }

std::optional<Chunk> Strategy::scan(const ScanLimits& limits) {
  for (int count = 0; count < limits.chunks; ++count) {
    int64_t end = INT64_MAX;
    if (limits.inside_movi) {
      const kavid_movi* list = demuxer_.movi_from(position_);
      if (!list) {
        log_line(Log::kDebug, limits.log_tag, "cur frame fpos over frame data end");
        return {};
      }
      position_ = std::max(position_, list->start);
      end = list->end;
    }
    const auto chunk = read_chunk(file_, position_);
    if (!chunk) return {};
    const bool own = belongs_to(chunk->id, stream_.ids);
    if (own || can_be_skipped(chunk->id)) {
      // A payload of 500 bytes from 1000 on does not fit a list that ends at 1400. Such a chunk is
      // not returned, and the walk goes on at 1000, inside the payload, instead of jumping by that
      // size.
      const bool fits = chunk->size <= INT32_MAX && chunk->payload() + chunk->size <= end;
      position_ = fits ? chunk->padded_end() : chunk->payload();
      if (own && fits) return chunk;
    } else {
      // This also leads into "rec " lists and further RIFF chunks.
      const auto found = search_frame_id(file_, position_ + 1, limits.reach, limits.log_tag);
      if (!found) return {};
      position_ = *found;
    }
  }
  return {};
}

NoIndex::NoIndex(kavids_handle& stream) : Strategy(stream, KAVID_INDX_NONE, kLogTag), cache_(stream.kind) {}

bool NoIndex::start() {
  land({.position = demuxer_.movi[0].start});
  return true;
}

void NoIndex::land(const Key& key) {
  position_ = key.position;
  // Both times are set because next() starts the following chunk at end_. reached_ stays, so keys
  // further on can still be found after a seek back.
  start_ = end_ = key.time;
}

std::optional<Chunk> NoIndex::next() {
  const auto chunk = scan();
  if (!chunk) return {};
  start_ = std::exchange(end_, pace_.after(end_, chunk->size));
  reached_ = std::max(reached_, end_);
  // The first picture's header may lie behind more encoder notes than are looked at.
  const bool first_picture = stream_.kind == KAVID_STREAM_VIDEO && start_ == 0;
  key_frame_ = stream_.kind == KAVID_STREAM_AUDIO || first_picture || starts_picture(*chunk);
  // Chunks passed again after a seek back add no second key, as wants() asks for a later time than
  // the last key's.
  if (cache_.wants(start_, key_frame_) && !cache_.add({start_, chunk->position})) return {};
  return chunk;
}

// A DRM chunk goes with the video chunk behind it.
bool NoIndex::starts_picture(const Chunk& chunk) {
  const kavids_handle& video = stream_.protected_video ? *stream_.protected_video : stream_;
  const auto picture = read_chunk(file_, stream_.protected_video ? chunk.padded_end() : chunk.position);
  if (!picture || !belongs_to(picture->id, video.ids)) return false;
  const Bytes head = file_.peek(std::min<size_t>({chunk.size, picture->size, kKeyTestBytes}));
  return kcmn_is_vkeyfrm(video.video.codec_id, head.data(), static_cast<int>(head.size()));
}

std::optional<Key> NoIndex::find(kpix_time target) {
  // Past reached_ the last cached key might not be the closest one, so there is no answer there.
  const auto key = target <= reached_ ? cache_.find(target) : std::nullopt;
  if (!key) log(Log::kError, "err: noidx seek forward not supported");
  return key;
}

kpix_time NoIndex::duration() const {
  const kavid_frmtime& clock = stream_.clock;
  return std::max(clock.frame_timed ? kavid_frmtime_to_time(&clock, demuxer_.main.total_frames) : 0,
                  demuxer_.stated_duration());
}

}  // namespace kpix::avi
