// The two-level indexes of the OpenDML AVI File Format Extensions 1.02: a stream's super index lists its
// standard indexes, here called parts, with the time that each covers.
#include "parsers/avi/demuxer.hpp"
#include "platform/log.hpp"

namespace kpix::avi {
namespace {

// What both levels begin with, from the chunk header on.
struct [[gnu::packed]] IndexHeader {
  uint32_t id, size;
  uint16_t longs_per_entry;
  uint8_t sub_type, type;
  uint32_t entry_count, chunk_id;
  // Lies at byte 20, which is not a multiple of 8. Without packing, the compiler would pad here
  // and the size would no longer be 32.
  uint64_t base;
  uint32_t reserved;
};
constexpr int kIndexHeaderSize = 32;
static_assert(sizeof(IndexHeader) == kIndexHeaderSize);

// Sixteen bytes as stored in the file, hence four longs per entry. `offset` is the absolute file
// position of a standard index.
struct SuperEntry {
  static constexpr uint8_t kIndexType = 0;

  uint64_t offset;
  uint32_t size, duration;
};

// Eight bytes as stored, two longs per entry. The top bit of the second word marks a frame that is
// not a key frame: 0x80000400 is a delta frame of 1024 bytes.
struct Entry {
  static constexpr uint8_t kIndexType = 1;
  static constexpr uint32_t kDeltaFrame = 0x80000000;
  uint32_t size() const { return size_and_flag & ~kDeltaFrame; }
  // An empty chunk is never a key frame, even with the flag clear, because there is nothing in it
  // to start decoding from.
  bool is_key_frame() const { return size() != 0 && !(size_and_flag & kDeltaFrame); }

  uint32_t offset;  // of the payload
  uint32_t size_and_flag;
};

constexpr char kEndOfIndex[] = "odml: eof";

template <class IndexEntry>
bool lists(const IndexHeader& header) {
  // Expects 4 longs for a SuperEntry and 2 for an Entry. Any other sub type is refused, as its
  // entries would have another layout.
  return header.longs_per_entry == sizeof(IndexEntry) / sizeof(uint32_t) && header.sub_type == 0 &&
         header.type == IndexEntry::kIndexType;
}

// The number of entries, at the first of which the file then stands; 0 for anything but a whole super index.
uint32_t read_super_header(FileReader& file, int64_t position) {
  IndexHeader header;
  file.seek(position);
  // Bounding the count by what remains of the file also bounds the arrays that open() sizes from
  // it.
  const bool valid = file.read(&header, sizeof header) && lists<SuperEntry>(header) &&
                     header.entry_count <= file.remaining() / int{sizeof(SuperEntry)};
  return valid ? header.entry_count : 0;
}

// Finds chunks through the two index levels. open() turns the super index into `parts_`, select()
// brings in one part at a time, and walk() runs over entries across parts for seeking, surveying
// and reading alike. `index_file_` serves the index, while chunk headers for reading come through
// `file_`, so the two positions do not disturb each other.
class OpenDml final : public Indexed {
 public:
  OpenDml(kavids_handle& stream, IndexUse use)
      : Indexed(stream, KAVID_INDX_ODML, kOpenDmlNames, use), video_(stream.kind == KAVID_STREAM_VIDEO) {}

  bool open() override {
    reading_allowance_ = allowance();
    if (!video_ && stream_.kind != KAVID_STREAM_AUDIO) {
      log_line(Log::kWarning, log_tag_, " unknown stream type %d", stream_.kind);
      return false;
    }
    const uint32_t count = read_super_header(index_file_, stream_.super_index.position);
    Array<SuperEntry> entries;
    if (count == 0 || !entries.resize_for_overwrite(count) || !parts_.resize(count) ||
        !index_file_.read(entries.data(), count * sizeof(SuperEntry))) {
      return false;
    }
    // Only the first part is checked here; a bad position in a later one shows when select() tries
    // to read it.
    if (std::cmp_greater_equal(entries[0].offset, index_file_.size())) {
      log(Log::kWarning, "odml no idx");
      return false;
    }
    if (!stream_.clock.frame_timed) share_out_length(entries);
    kpix_time time = 0;
    for (uint32_t n = 0; n < count; ++n) {
      // For parts of 100 and 120 frames, `first_frame` is 0 and 100 and `frames_` ends at 220.
      // Times taken from the running frame number do not gather rounding errors, unlike the sum
      // used otherwise. Either way they never decrease, which the binary search in find_up_to()
      // needs.
      parts_[n] = {saturate<int64_t>(entries[n].offset), counts_frames() ? time_of(frames_) : time, frames_};
      time = saturating_add(time, time_of(entries[n].duration));
      frames_ = saturate<uint32_t>(uint64_t{frames_} + entries[n].duration);
    }
    return true;
  }

  bool start() override {
    land({.position = demuxer_.movi[0].start});
    return true;
  }

  // Sets both ways of going on, `position_` for the scan and `next_` for the index, and renews the
  // allowance for the reading that follows.
  void land(const Key& key) override {
    position_ = key.position;
    next_ = key;
    reading_allowance_ = allowance();
  }

  std::optional<Chunk> next() override {
    if (!full_) return scan({.log_tag = log_tag_, .inside_movi = false, .reach = kFarReach});
    const auto chunk = next_indexed();
    return chunk ? chunk : scan();
  }

  std::optional<Key> find(kpix_time target) override {
    std::optional<Key> found;
    const int result = find_up_to(target, found);
    // Nothing lies at or before the target, so the first key frame after it has to do. With key
    // frames at 2 s and 5 s, a target of 3 s gives 2 s, and so does a target of 1 s.
    if (result == KPIX_PARSER_OK && !found) found = find_next(first_of(0), target);
    if (found && result == KPIX_PARSER_OK) return found;
    if (result == KPIX_PARSER_OK && video_) log(Log::kWarning, "no keyframe found in video stream!");
    if (result == KAVID_ERR_READ && video_) log(Log::kError, "odml: find_keyframe failed");
    if (result == KAVID_ERR_MEMORY) log(Log::kWarning, "malloc() failed");
    log(Log::kError, "seeking failed");
    return {};
  }

  // The search starts at `from` itself, so an entry there counts if it is a key frame and not
  // earlier than `time`.
  std::optional<Key> find_next(const Key& from, kpix_time time) override {
    int64_t allowed = allowance();
    std::optional<Key> found;
    const int result = walk(from, part_count(), allowed, [&](const Entry& entry, const Key& key) {
      if (entry.is_key_frame() && key.time >= time) found = key;
      return !found;
    });
    if (!found && result == KPIX_PARSER_OK) log(Log::kWarning, kEndOfIndex);
    return found;
  }

  kpix_time duration() const override { return time_of(frames_); }

  int survey(Survey& survey) override {
    int64_t allowed = allowance();
    bool stored = true;
    const int result = walk(first_of(0), part_count(), allowed, [&](const Entry& entry, const Key& key) {
      // The early stop is taken only at the first entry of a part, so a part once begun is counted
      // to its end.
      if (survey.head_only && key.entry == 0 && survey.frames >= Survey::kHeadFrames) return false;
      const kpix_idx_entry row = {.frame = saturate<int32_t>(survey.frames), .time = time_of(survey.frames)};
      if (entry.is_key_frame()) stored = survey.keys.push_back(row);
      ++survey.frames;
      return stored;
    });
    // walk() also reports success when the visitor stops it, so a failed push_back is told apart
    // by `stored`.
    return stored ? result : KAVID_ERR_MEMORY;
  }

 private:
  struct Part {
    int64_t position;
    kpix_time time;
    uint32_t first_frame;
  };

  // Whether times come from frame numbers, and not from adding up the frames' durations.
  bool counts_frames() const { return full_ && video_; }
  kpix_time time_of(uint32_t frames) const { return kavid_frmtime_to_time(&stream_.clock, frames); }
  uint32_t part_count() const { return static_cast<uint32_t>(parts_.size()); }
  // `part` must be a valid index. The position is left out because walk() works it out before each
  // visit.
  Key first_of(uint32_t part) const { return {.time = parts_[part].time, .part = part}; }

  // Writers disagree on the unit of an audio part's duration, so the stream's length is the better guide.
  void share_out_length(std::span<SuperEntry> entries) const {
    const auto chunks_in = [](const SuperEntry& entry) -> uint64_t {
      // The size counts the 32 header bytes: 832 means 100 entries. The maximum keeps a smaller
      // size from wrapping below zero.
      return (std::max<uint32_t>(entry.size, kIndexHeaderSize) - kIndexHeaderSize) / sizeof(Entry);
    };
    uint64_t chunks = 0, duration = 0;
    for (const SuperEntry& entry : entries) {
      chunks += chunks_in(entry);
      duration += entry.duration;
    }
    // Without chunks there is nothing to divide by, and durations that already add up to the
    // stream's length need no change.
    if (chunks == 0 || duration == stream_.header.length) return;
    for (SuperEntry& entry : entries) {
      // A length of 1000 over parts with 100 and 300 chunks becomes 250 and 750.
      entry.duration = saturate<uint32_t>(mul_div(stream_.header.length, chunks_in(entry), chunks));
    }
  }

  // The bytes of index that one search, or all reading up to the next seek, may pass. Only parts that overlap
  // hold more than the file does.
  int64_t allowance() { return index_file_.size(); }

  int select(uint32_t part) {
    if (selected_ == part) return KPIX_PARSER_OK;
    // Cleared first and set again only at the end, so that after a failure halfway the mix of old
    // and new `entries_` and `base_` is not taken for a loaded part.
    selected_.reset();
    IndexHeader header;
    index_file_.seek(parts_[part].position);
    if (!index_file_.read(&header, sizeof header)) return KAVID_ERR_READ;
    if (!lists<Entry>(header)) {
      log(Log::kError, " odml_switch_next_supidx() failed");
      return KAVID_ERR_INDEX;
    }
    const auto room = saturate<uint32_t>(index_file_.remaining() / int{sizeof(Entry)});
    // A part cut off by the end of the file still offers the entries that fit. The position must
    // be taken before guess_base(), which reads elsewhere through the same file.
    entries_.select(index_file_.position(), std::min(uint32_t{header.entry_count}, room));
    base_ = saturate<int64_t>(uint64_t{header.base});
    if (base_ >= index_file_.size() && !guess_base(part)) return KAVID_ERR_INDEX;
    selected_ = part;
    return KPIX_PARSER_OK;
  }

  bool guess_base(uint32_t part) {
    const size_t list = part > 0;
    if (list >= demuxer_.movi.size()) {
      log(Log::kWarning, "odml index data error");
      return false;
    }
    base_ = demuxer_.movi[list].start;
    // If the movi list opens with a nested list, offsets are counted from inside that one, past
    // its header and type.
    if (const auto chunk = read_chunk(index_file_, base_); chunk && chunk->id == kList) {
      base_ += kChunkHeaderSize + kListTypeSize;
    }
    return true;
  }

  // Calls visit(entry, key) from `key` on, until that answers false or part `end` is reached. A kavid_result.
  template <class Visit>
  int walk(Key key, uint32_t end, int64_t& allowed, Visit visit) {
    // Each new part starts from its own recorded time, so errors in the running time do not carry
    // over. At the end only the part number is set, since first_of() would index past `parts_`.
    for (; key.part < end; key = key.part + 1 < end ? first_of(key.part + 1) : Key{.part = end}) {
      if (const int result = select(key.part); result != KPIX_PARSER_OK) return result;
      // A part is charged in full when entered at its first entry, 832 bytes for 100 entries.
      // Going on in the middle costs nothing, so reading chunk by chunk pays for each part once.
      if (key.entry == 0) allowed -= kIndexHeaderSize + entries_.count() * int64_t{sizeof(Entry)};
      if (allowed < 0) return KAVID_ERR_INDEX;
      for (; key.entry < entries_.count(); ++key.entry) {
        const auto entry = entries_.at(index_file_, key.entry);
        if (!entry) return entries_.error();
        if (counts_frames()) key.time = time_of(parts_[key.part].first_frame + key.entry);
        // Entries point at the payload, while a Key holds the position of the chunk header before
        // it.
        key.position = base_ + entry->offset - kChunkHeaderSize;
        if (!visit(*entry, key)) return KPIX_PARSER_OK;
        key.time = pace_.after(key.time, entry->size());
      }
    }
    return KPIX_PARSER_OK;
  }

  // Goes back from the target's part until one has a key.
  int find_up_to(kpix_time target, std::optional<Key>& found) {
    int64_t allowed = allowance();
    // Finds the first part that starts after the target; the search begins one before it. With
    // parts at 0, 10 and 20 s, a target of 15 s searches the second and then the first. Clamping a
    // negative target to 0 still lets the first part be looked at.
    const Part* later = std::ranges::upper_bound(parts_, std::max<kpix_time>(target, 0), {}, &Part::time);
    for (auto part = static_cast<uint32_t>(later - parts_.begin()); part-- > 0 && !found;) {
      const int result = walk(first_of(part), part + 1, allowed, [&](const Entry& entry, const Key& key) {
        // Later matches replace earlier ones, so the last one up to the target remains. For audio
        // any entry will do.
        if (key.time <= target && (!video_ || entry.is_key_frame())) found = key;
        return key.time <= target;
      });
      if (result != KPIX_PARSER_OK) return result;
    }
    return KPIX_PARSER_OK;
  }

  std::optional<Chunk> next_indexed() {
    // Once the index has been given up, this returns before walk() and its log lines, and next()
    // goes straight to the scan.
    if (next_.part == part_count()) return {};
    std::optional<Chunk> found;
    // Unless a chunk is found, the scan leads from here on.
    const Key from = std::exchange(next_, {.part = part_count()});
    const int result = walk(from, part_count(), reading_allowance_, [&](const Entry&, const Key& key) {
      const kavid_movi* list = demuxer_.movi_from(key.position);
      const auto chunk = list && key.position >= list->start ? read_chunk(file_, key.position) : std::nullopt;
      // An entry that leads outside the movi lists, to an unreadable header or to another stream's
      // chunk is passed over, and the walk tries the next one.
      if (!chunk || !belongs_to(chunk->id, stream_.ids) || chunk->size > INT32_MAX) return true;
      found = chunk;
      // Kept up to date even while the index works, so that the scan can take over right behind
      // the last chunk.
      position_ = chunk->padded_end();
      // The entry may be one past the end of its part; walk() then moves to the next part. No time
      // is stored because this visitor does not use it.
      next_ = {.entry = key.entry + 1, .part = key.part};
      return false;
    });
    if (!found && result == KPIX_PARSER_OK) log(Log::kWarning, kEndOfIndex);
    if (!found) log(Log::kError, " odml: next_frm() failed");
    return found;
  }

  const bool video_;
  Array<Part> parts_;
  uint32_t frames_ = 0;  // of all parts; for audio, its blocks
  // Empty until a part has been loaded, and again after a failed load.
  std::optional<uint32_t> selected_;
  Records<Entry> entries_;  // of the selected part
  int64_t base_ = 0;
  Key next_;
  // Lasts over many next() calls and is renewed only by open() and land(); the searches each use a
  // local one.
  int64_t reading_allowance_ = 0;
};

}  // namespace

// Requires at least one entry whose target lies inside the file. With `check_target` the part
// there must also begin with "ix". The file is left at another position.
bool is_super_index(FileReader& file, int64_t position, bool check_target) {
  SuperEntry first;
  if (read_super_header(file, position) == 0 || !file.read(&first, sizeof first) ||
      std::cmp_greater_equal(first.offset, file.size())) {
    return false;
  }
  file.seek(static_cast<int64_t>(first.offset));
  return !check_target || has_text(file.peek(2), "ix");
}

Owner<Strategy> make_opendml(kavids_handle& stream, IndexUse use) {
  if (stream.super_index.size == 0) return nullptr;
  return Indexed::opened(make_owner<OpenDml>(stream, use), kOpenDmlNames, use);
}

}  // namespace kpix::avi
