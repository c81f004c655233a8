// The operations on one stream.
#include "parsers/avi/demuxer.hpp"
#include "platform/log.hpp"

using namespace kpix;
using namespace kpix::avi;

namespace {

// Opens, reads, seeks and closes one stream of a demuxer. Opening picks a strategy, which finds
// chunks and keys; reading takes the pending chunk or else the strategy's next one, copies its
// payload and moves the clock. Strategy, pending chunk and clock must agree on the place, so a
// seek changes them together, or the next frame would get the wrong time. Key tables and intervals
// come from a separate, short-lived strategy. with_open() turns a bad handle into
// KAVID_ERR_ARGUMENT and a stream that is not open into KAVID_ERR_STATE.
template <class Operation>
int with_open(kavids_handle* stream, Operation operation) {
  if (!handle_cast<kavids_handle>(stream)) return KAVID_ERR_ARGUMENT;
  return stream->is_open() ? operation() : KAVID_ERR_STATE;
}

Owner<Strategy> choose_strategy(kavids_handle& stream) {
  const kavid_handle& demuxer = stream.demuxer;
  if (demuxer.index_mode != KAVID_INDEX_NONE) {
    const IndexUse use = demuxer.index_mode == KAVID_INDEX_FULL ? IndexUse::kFull : IndexUse::kSeekOnly;
    if (auto strategy = (demuxer.opendml ? make_opendml : make_idx1)(stream, use)) return strategy;
  }
  // Also the way out when make_idx1 or make_opendml gives null: the stream is then read without an
  // index.
  return make_owner<NoIndex>(stream);
}

int open_stream(kavids_handle& stream) {
  const int mode = KCMN_FAL_STREAM | (stream.kind == KAVID_STREAM_VIDEO ? KCMN_FAL_VIDEO : 0);
  if (!stream.file.open(stream.demuxer.ops, mode)) return KAVID_ERR_READ;
  kavid_frmtime_cpy_ctor(&stream.clock, &stream.clock);
  stream.strategy = choose_strategy(stream);
  if (!stream.strategy) return KAVID_ERR_STATE;
  if (!stream.strategy->start()) return KAVID_ERR_READ;
  kpix_time& duration = stream.demuxer.info.duration;
  // The duration belongs to the whole demuxer, so opening a stream may lengthen it but not shorten
  // it.
  duration = std::max(duration, stream.strategy->duration());
  return KPIX_PARSER_OK;
}

int read_payload(kavids_handle& stream, const Chunk& chunk, void* buffer, int room) {
  if (std::cmp_greater(chunk.size, room)) return KAVID_ERR_BUFFER;
  stream.file.seek(chunk.payload());
  if (stream.file.read(buffer, chunk.size)) return KPIX_PARSER_OK;
  const kavid_movi* list = stream.demuxer.movi_from(chunk.position);
  // A payload that runs past its movi list counts as the end of the stream; a failure inside the
  // list is a read error.
  return list && chunk.payload() + chunk.size > list->end ? int{KPIX_PARSER_END} : KAVID_ERR_READ;
}

// One seek. Its operations give a kavid_result, and on success leave the landed time in the stream's clock.
class Seek {
 public:
  explicit Seek(kavids_handle& stream) : stream_(stream), strategy_(*stream.strategy), clock_(stream.clock) {}

  int run(const kpix_time* target, int mode) {
    switch (mode) {
      case KPIX_SEEK_AT_OR_BEFORE:
      case KPIX_SEEK_NEAREST:
        if (!target) return KAVID_ERR_ARGUMENT;
        if (*target <= 0) return rewind();
        return mode == KPIX_SEEK_NEAREST ? nearest(*target) : land(strategy_.find(*target));
      case KPIX_SEEK_NEXT:
        if (target && *target < 0) return rewind();
        if (strategy_.kind() == KAVID_INDX_NONE) return crawl(target ? *target : 0);
        return target ? next_from(*target) : next();
      case KPIX_SEEK_PREVIOUS: return previous(target);
      default: return KAVID_ERR_STATE;
    }
  }

 private:
  int arrive(kpix_time time) {
    // A chunk fetched before the seek belongs to the old place.
    stream_.pending.reset();
    kavid_frmtime_set(&clock_, &time);
    return KPIX_PARSER_OK;
  }

  int rewind() { return strategy_.start() ? arrive(0) : KAVID_ERR_STATE; }

  int land(const std::optional<Key>& key) {
    if (!key) return KAVID_ERR_STATE;
    strategy_.land(*key);
    return arrive(key->time);
  }

  int nearest(kpix_time target) {
    const auto before = strategy_.find(target);
    const auto after = before && before->time < target ? strategy_.find_next(*before, target) : std::nullopt;
    // A tie goes to the later key: with keys at 40 and 60, a target of 50 lands on 60, a target of
    // 49 on 40.
    return land(after && after->time - target <= target - before->time ? after : before);
  }

  int next_from(kpix_time target) {
    const auto before = strategy_.find(target);
    // find() gives the first key when none is at or before the target, and that one is already the
    // next.
    if (!before || before->time > target) return land(before);
    const bool strictly_later =
        stream_.kind != KAVID_STREAM_AUDIO && stream_.demuxer.index_mode != KAVID_INDEX_SEEK_ONLY;
    // With keys at 40 and 80, a target of 40 gives 80 when strictly later, else 40. A target of 50
    // gives 80 either way.
    return land(strategy_.find_next(*before, strictly_later ? saturating_add(before->time, 1) : target));
  }

  // A byte-timed stream at its start has no time to go by.
  bool has_current_time() const { return clock_.end != 0 || clock_.frame_timed; }

  int next() {
    if (!has_current_time()) return KAVID_ERR_ARGUMENT;
    // Half a frame allows for the clock and the index rounding differently.
    const kpix_time frame = Pace(clock_).length(0);
    // With frames of 40 and a clock at 200, keys count from 180 on. At the start the search begins
    // one frame in, which passes over a key at 0.
    const kpix_time time = clock_.end == 0 ? frame : std::max<kpix_time>(clock_.end - frame / 2, 0);
    const auto before = strategy_.find(time);
    return land(before ? strategy_.find_next(*before, time) : std::nullopt);
  }

  int previous(const kpix_time* target) {
    if (!strategy_.finds_previous()) return KAVID_ERR_UNSUPPORTED;
    if (!target && !has_current_time()) return KAVID_ERR_ARGUMENT;
    // The search stays before the clock's end: with the end at 200, a target of 500 and no target
    // both look from 199 back.
    return land(strategy_.find_previous(std::min(target ? *target : INT64_MAX, clock_.end - 1)));
  }

  int crawl(kpix_time target) {
    constexpr int kMaxChunks = 500;
    // run() comes here only for KAVID_INDX_NONE, the kind that NoIndex passes to its base, and the
    // cast relies on that.
    auto& scan = static_cast<NoIndex&>(strategy_);
    for (int count = 0; count <= kMaxChunks; ++count) {
      if (!stream_.pending) stream_.pending = scan.next();
      if (!stream_.pending) break;
      clock_.start = clock_.end = scan.chunk_start();
      // The key's chunk stays pending and the clock stands at its start, so kavids_get_frm()
      // returns that key frame next. A second seek with the same target finds it again without
      // moving.
      if (scan.is_key_frame() && clock_.start >= target) return KPIX_PARSER_OK;
      clock_.end = scan.chunk_end();
      stream_.pending.reset();
    }
    // The stream has moved on even so: the chunks passed are gone and the clock stands behind the
    // last of them.
    return KAVID_ERR_UNSUPPORTED;
  }

  kavids_handle& stream_;
  Strategy& strategy_;
  kavid_frmtime& clock_;
};

struct IndexType {
  MakeStrategy* make;
  const IndexNames& names;
};
constexpr IndexType kIdx1Index = {make_idx1, kIdx1Names};
constexpr IndexType kOpenDmlIndex = {make_opendml, kOpenDmlNames};

// With a strategy of its own, so that the result does not depend on the index mode.
int survey_index(kavids_handle& stream, const IndexType& type, Survey& survey) {
  // Seek-only use shares the stream's own file instead of opening a second. Reads may move it,
  // which read_payload() allows for by seeking first.
  const auto strategy = type.make(stream, IndexUse::kSeekOnly);
  int result = strategy ? strategy->survey(survey) : KAVID_ERR_STATE;
  // get_key_interval() divides by the number of keys, so an empty list must not pass as success.
  if (result == KPIX_PARSER_OK && survey.keys.empty()) result = KAVID_ERR_STATE;
  if (result != KPIX_PARSER_OK) {
    log_line(Log::kError, type.names.full_tag, "%s: %s failed", type.names.name,
             survey.head_only ? "get_keyfrm_avg_interval" : "get idx_tbl");
  }
  return result;
}

// Null for a file with neither.
const IndexType* index_of(const kavids_handle* stream) {
  if (!handle_cast<kavids_handle>(stream)) return nullptr;
  if (stream->demuxer.opendml) return &kOpenDmlIndex;
  return stream->demuxer.idx1.position > 0 ? &kIdx1Index : nullptr;
}

int get_key_table(kavids_handle* stream, const IndexType* type, kpix_idx_entry* buffer, int capacity,
                  int* size, int* count) {
  return with_open(stream, [&]() -> int {
    if (!type || stream->kind != KAVID_STREAM_VIDEO) return KAVID_ERR_UNSUPPORTED;
    Array<kpix_idx_entry>& table = stream->key_table;
    // Kept until kavids_close(), so asking for the size first and the table after surveys the
    // index once.
    if (table.empty()) {
      Survey survey;
      if (const int result = survey_index(*stream, *type, survey); result != KPIX_PARSER_OK) return result;
      table = std::move(survey.keys);
    }
    set_optional(count, table.isize());
    return write_dump(buffer, size, capacity, [&](Dump& out) {
      out.bytes(bytes_of(table.data(), table.isize() * int{sizeof(kpix_idx_entry)}));
    });
  });
}

int get_key_interval(kavids_handle* stream, const IndexType* type, kpix_time* interval) {
  if (!interval) return KAVID_ERR_ARGUMENT;
  return with_open(stream, [&]() -> int {
    if (!type || stream->kind != KAVID_STREAM_VIDEO) return KAVID_ERR_UNSUPPORTED;
    Survey head = {.head_only = true};
    const int result = survey_index(*stream, *type, head);
    // For example, 300 frames at 25 a second with 6 keys give 12 / 6 = 2 seconds.
    if (result == KPIX_PARSER_OK) {
      *interval = kavid_frmtime_to_time(&stream->clock, head.frames) / head.keys.isize();
    }
    return result;
  });
}

}  // namespace

kavids_handle* kavids_open(kavid_handle* demuxer, int index, int* err) {
  if (!handle_cast<kavid_handle>(demuxer) || index < 0 || index >= demuxer->stream_count) return nullptr;
  kavids_handle* stream = demuxer->slots[index].get();
  if (stream->is_open()) return fail_create(err, KAVID_ERR_STATE);
  const int result = open_stream(*stream);
  set_optional(err, result);
  if (result == KPIX_PARSER_OK) return stream;
  // Undoes a half-finished open, such as a file opened before the strategy failed to start.
  kavids_close(stream);
  return nullptr;
}

int kavids_close(kavids_handle* stream) {
  if (!handle_cast<kavids_handle>(stream)) return KAVID_ERR_ARGUMENT;
  // The strategy refers to the stream's file, so it goes first.
  stream->strategy.reset();
  stream->pending.reset();
  stream->key_table = {};
  stream->file.close();
  return KPIX_PARSER_OK;
}

int kavids_get_frm(kavids_handle* stream, void* buf, int buf_len, int* len, kpix_time* start,
                   kpix_time* end) {
  return with_open(stream, [&]() -> int {
    if (!stream->pending) stream->pending = stream->strategy->next();
    if (!stream->pending) return KPIX_PARSER_END;
    const Chunk chunk = *stream->pending;
    const auto size = static_cast<int>(chunk.size);
    int result = KPIX_PARSER_OK;
    if (buf) {
      // A null buf only asks for the size and leaves the chunk pending. With a buffer the chunk is
      // used up, even when the copy fails.
      stream->pending.reset();
      result = read_payload(*stream, chunk, buf, buf_len);
      // A buffer that is too small still moves the clock, because the frame is passed over, and
      // the size needed is reported.
      if (result != KPIX_PARSER_OK && result != KAVID_ERR_BUFFER) return result;
      kavid_frmtime_upd(&stream->clock, 1, size, start, end);
      stream->clock.reached = std::max(stream->clock.reached, stream->clock.end);
    } else {
      set_optional(start, 0);
      set_optional(end, 0);
    }
    set_optional(len, size);
    return result;
  });
}

int kavids_seek(kavids_handle* stream, const kpix_time* target, kpix_time* landed, int mode) {
  return with_open(stream, [&] {
    const int result = Seek(*stream).run(target, mode);
    if (result == KPIX_PARSER_OK) set_optional(landed, stream->clock.start);
    return result;
  });
}

int kavids_get_format(kavids_handle* stream, void* buf, int* len) {
  return with_open(stream, [=] { return get_format(*stream, buf, len); });
}

int kavids_get_info_vid(kavids_handle* stream, kavid_vid_info* info) {
  return with_open(stream, [=] { return get_info(stream, info); });
}

int kavids_get_info_aud(kavids_handle* stream, kavid_aud_info* info) {
  return with_open(stream, [=] { return get_info(stream, info); });
}

int kavids_get_info_drm(kavids_handle* stream, kavid_drm_info* info) {
  return with_open(stream, [=] { return get_info(stream, info); });
}

int kavids_get_idx_table(kavids_handle* stream, kpix_idx_entry* buf, int cap, int* size, int* count) {
  return get_key_table(stream, index_of(stream), buf, cap, size, count);
}

// The kind of index is fixed here, whatever index_of() would choose, and the first argument is not
// used.
int kavid_idx1_get_idx_table(kavid_indx*, kavids_handle* stream, kpix_idx_entry* buf, int cap, int* size,
                             int* count) {
  return get_key_table(stream, &kIdx1Index, buf, cap, size, count);
}

int kavid_odml_get_idx_table(kavid_indx*, kavids_handle* stream, kpix_idx_entry* buf, int cap, int* size,
                             int* count) {
  return get_key_table(stream, &kOpenDmlIndex, buf, cap, size, count);
}

int kavids_get_keyfrm_avg_interval(kavids_handle* stream, kpix_time* interval) {
  return get_key_interval(stream, index_of(stream), interval);
}

int kavid_idx1_get_keyfrm_avg_interval(kavid_indx*, kavids_handle* stream, kpix_time* interval) {
  return get_key_interval(stream, &kIdx1Index, interval);
}

int kavid_odml_get_keyfrm_avg_interval(kavid_indx*, kavids_handle* stream, kpix_time* interval) {
  return get_key_interval(stream, &kOpenDmlIndex, interval);
}
