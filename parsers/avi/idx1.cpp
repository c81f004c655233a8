// The "idx1" index: one entry for each chunk of every stream, in the file's order. An entry's time is known
// only from the entries before it, so the index is read from its start, as far as a seek needs and only once.
#include "parsers/avi/demuxer.hpp"
#include "parsers/support/kblock_list.h"
#include "platform/log.hpp"

namespace kpix::avi {
namespace {

// AVIOLDINDEX.
struct Entry {
  static constexpr uint32_t kKeyFrame = 0x10;
  // An entry without data does not count as a key frame even with the flag set, as there would be
  // nothing to decode from.
  bool is_key_frame() const { return (flags & kKeyFrame) && size != 0; }

  uint32_t id, flags, offset, size;
};
static_assert(sizeof(Entry) == kIdx1EntrySize);

constexpr char kNoIndex[] = "no idx1 table, can't seek forward!";

// Reads a stream by its "idx1" entries. In full mode the index is checked on opening and leads the
// reading of chunks, with a scan of the file as the fallback. Otherwise chunks come from the scan
// alone, and the index is looked for when a seek or a survey first needs it. Keys found on the way
// go into cache_, and parsed_ marks how far that has come.
class Idx1 final : public Indexed {
 public:
  Idx1(kavids_handle& stream, IndexUse use)
      : Indexed(stream, KAVID_INDX_IDX1, kIdx1Names, use), extent_(demuxer_.idx1), cache_(stream.kind) {}

  bool open() override {
    if (stream_.kind == KAVID_STREAM_OTHER) {
      log_line(full_ ? Log::kError : Log::kWarning, log_tag_, "unknown stream type %d", stream_.kind);
      return false;
    }
    // Nothing is verified outside full mode, so opening succeeds even if the index later proves to
    // be missing.
    if (!full_) return true;
    if (is_idx1(index_file_, extent_)) return accept_index();
    log(Log::kDebug, kNoIndex);
    return false;
  }

  bool start() override {
    const kavid_movi& movi = demuxer_.movi[0];
    // In full mode the entries lead to the first chunk, so the start of the list will do. A scan
    // needs the position of a real frame.
    const auto first = full_ ? Chunk{movi.start} : find_first_frame(file_, movi.start, movi.end);
    if (first) land({.position = first->position});
    return first.has_value();
  }

  void land(const Key& key) override {
    // Both cursors move together: the scan goes on from the position, the index from the entry.
    position_ = key.position;
    next_entry_ = key.entry;
  }

  std::optional<Chunk> next() override {
    constexpr int kMaxForeignChunks = 500;
    if (!full_) return scan({.log_tag = log_tag_, .chunks = kMaxForeignChunks});
    const auto chunk = next_indexed();
    return chunk ? chunk : scan();
  }

  std::optional<Key> find(kpix_time target) override {
    auto key = last_key_up_to(target);
    // If the parsed time is still short of the target, the index ended first. Full mode then
    // settles for the last key; here the seek fails.
    if (key && !full_ && target > parsed_.time) {
      log(Log::kError, "seek over end of stream");
      key.reset();
    }
    if (!key) log(Log::kError, "idx1_seek() failed");
    return key;
  }

  std::optional<Key> find_next(const Key& from, kpix_time time) override {
    std::optional<Key> found;
    // The walk begins with the entry of `from` itself, which is therefore the answer if it is a
    // key frame and late enough.
    Place place = {from.entry, from.time};
    walk(place, [&](const Entry& entry, const Place& at) {
      if (entry.is_key_frame() && at.time >= time) found = key_at(entry, at);
      return !found;
    });
    return confirm(found);
  }

  // Audio has key frames between the keys of the cache.
  std::optional<Key> find_previous(kpix_time time) override {
    auto found = last_key_up_to(time);
    // The cache can answer with a key later than `time` if it has none before it.
    if (!found || found->time > time) return confirm({});
    Place place = {found->entry, found->time};
    walk(place, [&](const Entry& entry, const Place& at) {
      if (entry.is_key_frame() && at.time <= time) found = key_at(entry, at);
      return at.time <= time;
    });
    return confirm(found);
  }

  bool finds_previous() const override { return true; }

  int survey(Survey& survey) override {
    constexpr uint32_t kHeadEntries = 50000;
    // A survey of the head also refuses an index that is not a whole number of entries.
    if (!locate_index() || (survey.head_only && extent_.size % kIdx1EntrySize != 0)) return KAVID_ERR_STATE;
    bool stored = true;
    Place place;
    const bool read = walk(place, [&](const Entry& entry, const Place& at) {
      if (survey.head_only && (survey.frames == Survey::kHeadFrames || at.entry >= kHeadEntries)) {
        return false;
      }
      // A full survey lists entries at time 0 even without the key flag. The frame number stored
      // is the entry's place in the whole index, counting the entries of other streams.
      if (entry.is_key_frame() || (at.time == 0 && !survey.head_only)) {
        stored = survey.keys.push_back({.frame = static_cast<int32_t>(at.entry), .time = at.time});
      }
      ++survey.frames;
      return stored;
    });
    if (!read) {
      // A full survey reports a read error as a state error; a survey of the head passes the error
      // on.
      return entries_.error() == KAVID_ERR_READ && !survey.head_only ? KAVID_ERR_STATE : entries_.error();
    }
    return stored ? int{KPIX_PARSER_OK} : KAVID_ERR_MEMORY;
  }

  // The keys are laid out as kavid_mblk_dump() does it.
  void dump(Dump& out) const override {
    constexpr int32_t kUndecided = -1, kReserved = 0;
    out.fields(extent_.position, extent_.size, extent_.size / kIdx1EntrySize,
               state_ == State::kFound ? base_ == 0 : kUndecided);
    // A key takes 16 bytes, for time, entry and a reserved word, or 24 with its position.
    const size_t per_block = KPIX_MBLK_BYTES / ((full_ ? 2 : 3) * sizeof(int64_t));
    const auto keys = cache_.keys();
    out.fields(static_cast<uint32_t>(divide_up(keys.size(), per_block)));
    for (size_t i = 0; i < keys.size(); ++i) {
      // A block opens with its count of keys: with room for 100, 250 keys make blocks of 100, 100
      // and 50.
      if (i % per_block == 0) out.fields(static_cast<uint32_t>(std::min(per_block, keys.size() - i)));
      out.fields(keys[i].time);
      if (!full_) out.fields(keys[i].position);
      out.fields(keys[i].entry, kReserved);
    }
  }

 private:
  enum class State { kAssumed, kFound, kMissing };

  // An entry's number, and the time of the stream's first chunk from there on.
  struct Place {
    uint32_t entry = 0;
    kpix_time time = 0;
  };

  Key key_at(const Entry& entry, const Place& at) const { return {at.time, base_ + entry.offset, at.entry}; }

  bool accept_index() {
    // has_absolute_offsets() answers false both for relative offsets and for a failed read. With
    // old errors cleared, ok() tells the two apart.
    index_file_.clear_error();
    const bool absolute_offsets = has_absolute_offsets(index_file_, extent_, demuxer_.movi[0]);
    if (!absolute_offsets && !index_file_.ok()) return false;
    // Relative offsets count from the list's type word, which stands just before movi.start.
    base_ = absolute_offsets ? 0 : demuxer_.movi[0].start - kListTypeSize;
    entries_.select(extent_.position, extent_.size / kIdx1EntrySize);
    state_ = State::kFound;
    return true;
  }

  // Other chunks may stand between the movi list and the index.
  bool locate_index() {
    constexpr int kMaxChunks = 100;
    // Found or missing is final. A failed read leaves the state undecided, so that a later call
    // tries again.
    if (state_ != State::kAssumed) return state_ == State::kFound;
    int64_t position = extent_.position - kChunkHeaderSize;
    for (int count = 0; count < kMaxChunks; ++count) {
      if (position >= file_.size() - kChunkHeaderSize) {
        state_ = State::kMissing;
        log(Log::kDebug, kNoIndex);
        return false;
      }
      const auto chunk = read_chunk(file_, position);
      if (!chunk) return false;
      if (chunk->id == kIdx1) {
        // The size is clipped to the file, so a truncated index is used as far as it goes.
        extent_ = {chunk->payload(), std::min(chunk->size, saturate<uint32_t>(file_.remaining()))};
        break;
      }
      position = chunk->padded_end();
    }
    return accept_index();
  }

  // Calls visit(entry, place) for the stream's entries, until that refuses one or they end. `place` is left
  // at the first entry not taken. False when the index cannot be read.
  template <class Visit>
  bool walk(Place& place, Visit visit) {
    // A stream has one or two ids here, so comparing with the first and the last covers both
    // cases.
    const uint32_t first_id = stream_.ids.id[0], last_id = stream_.ids.id[stream_.ids.count - 1];
    while (place.entry < entries_.count()) {
      const auto entries = entries_.from(index_file_, place.entry);
      if (entries.empty()) return false;
      // Works on a copy, so a refused entry is not consumed and a later walk begins with it again.
      Place at = place;
      for (const Entry& entry : entries) {
        if (entry.id == first_id || entry.id == last_id) {
          if (!visit(entry, at)) {
            place = at;
            return true;
          }
          // Time moves on for this stream's chunks alone, while the entry number below counts
          // those of other streams too.
          at.time = pace_.after(at.time, entry.size);
        }
        ++at.entry;
      }
      place = at;
    }
    return true;
  }

  // Extends the cache from where the last call stopped. Targets that lie before parsed_ add
  // nothing.
  bool parse_up_to(kpix_time target) {
    bool stored = true;
    const bool read = walk(parsed_, [&](const Entry& entry, const Place& at) {
      // The stop waits for a first key, so a target ahead of the first key frame still gets one to
      // land on.
      if (at.time > target && !cache_.keys().empty()) return false;
      // A DRM chunk takes its key state from the video entry directly behind it, hence the number
      // plus one.
      const bool key_frame =
          stream_.protected_video ? is_video_key_frame(at.entry + 1) : entry.is_key_frame();
      if (cache_.wants(at.time, key_frame)) stored = cache_.add(key_at(entry, at));
      return stored;
    });
    return read && stored;
  }

  std::optional<Key> last_key_up_to(kpix_time time) {
    // The order matters: locate_index() selects the entries that parse_up_to() walks over.
    return locate_index() && parse_up_to(time) ? cache_.find(time) : std::nullopt;
  }

  // Reads past the records in memory, which a walk may be using.
  bool is_video_key_frame(uint32_t number) {
    Entry entry;
    index_file_.seek(extent_.position + int64_t{number} * kIdx1EntrySize);
    return number < entries_.count() && index_file_.read(&entry, sizeof entry) &&
           belongs_to(entry.id, stream_.protected_video->ids) && entry.is_key_frame();
  }

  // An entry counts only if the chunk header at its place has the same id and size; a wrong offset
  // is noticed this way.
  std::optional<Chunk> chunk_of(const Entry& entry) {
    const auto chunk = read_chunk(file_, base_ + entry.offset);
    const bool matches = chunk && chunk->id == entry.id && chunk->size == entry.size;
    return matches && entry.size <= INT32_MAX ? chunk : std::nullopt;
  }

  // The last gate for the seeks by neighbour. An empty key passes through to the failure, and a
  // found one needs a readable entry, a stream with a duration and a matching chunk.
  std::optional<Key> confirm(std::optional<Key> key) {
    if (!key) log(Log::kDebug, "idx1_seek_dirty(): keyframe not found!");
    const auto entry = key ? entries_.at(index_file_, key->entry) : std::nullopt;
    if (entry && stream_.duration > 0 && chunk_of(*entry)) return key;
    log(Log::kError, "idx1_seek_dirty() failed");
    return {};
  }

  std::optional<Chunk> next_indexed() {
    const kavid_movi& movi = demuxer_.movi[0];
    while (const auto entry = entries_.at(index_file_, next_entry_)) {
      // Advanced before the tests, so an entry that fails them is passed over rather than met
      // again.
      ++next_entry_;
      if (!belongs_to(entry->id, stream_.ids)) continue;
      // The index leads within the first movi list only. An entry that points outside it hands
      // over to the scan, which starts where skip_movi_at() puts it.
      if (const int64_t position = base_ + entry->offset; position < movi.start || position >= movi.end) {
        skip_movi_at(position);
        break;
      }
      if (const auto chunk = chunk_of(*entry)) {
        // Kept up to date so that the scan, if it takes over, begins behind the last chunk
        // delivered.
        position_ = chunk->padded_end();
        return chunk;
      }
    }
    // From here on the scan leads, and the index would repeat its chunks.
    next_entry_ = entries_.count();
    return {};
  }

  void skip_movi_at(int64_t position) {
    log(Log::kDebug, "warning! frame file ptr out of 'movi' data");
    // This finds the first list that ends behind the position, but the position may lie in the gap
    // before it. Then, as with no list found, the end of the last list is used.
    const kavid_movi* list = demuxer_.movi_from(position);
    if (!list || position < list->start) {
      log(Log::kError, "kavid_find_movi() failed");
      list = &demuxer_.movi.back();
    }
    position_ = list->end;
  }

  State state_ = State::kAssumed;
  Extent extent_;
  int64_t base_ = 0;  // of the offsets
  Records<Entry> entries_;
  KeyCache cache_;
  Place parsed_;  // the cache holds the keys before it
  uint32_t next_entry_ = 0;
};

}  // namespace

bool is_idx1(FileReader& file, Extent index) {
  // The extent points at the entries, so the chunk's header is one header size before it.
  const auto chunk = read_chunk(file, index.position - kChunkHeaderSize);
  return chunk && chunk->id == kIdx1 && chunk->size != 0;
}

// Compares the first frame found in the list with the first entry that has the same stream digits.
// For a frame at 4096, an entry offset of 4096 means absolute offsets and anything else relative
// ones. False is also the answer if there is no frame, no such entry among the first 500, or a
// failed read.
bool has_absolute_offsets(FileReader& file, Extent index, const kavid_movi& movi) {
  constexpr uint32_t kMaxEntries = 500;
  const auto first = find_first_frame(file, movi.start, movi.end);
  if (!first) return false;
  file.seek(index.position);
  Entry entry;
  for (uint32_t n = 0; n < std::min(index.size / kIdx1EntrySize, kMaxEntries); ++n) {
    if (!file.read(&entry, sizeof entry)) break;
    if (digits_of(entry.id) == digits_of(first->id)) return entry.offset == first->position;
  }
  return false;
}

Owner<Strategy> make_idx1(kavids_handle& stream, IndexUse use) {
  // A size of zero marks an index that is absent or was rejected by choose_index().
  if (stream.demuxer.idx1.size == 0) return nullptr;
  return Indexed::opened(make_owner<Idx1>(stream, use), kIdx1Names, use);
}

}  // namespace kpix::avi
