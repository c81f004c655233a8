// The Cues element (RFC 9559, 5.1.5), which is read at once and parsed in memory, and searches in it.
#include "parsers/matroska/demuxer.hpp"

namespace kpix::matroska {
namespace {

// Turns the Cues element into a flat array in the Demuxer, one entry for each CueTrackPositions,
// and finds entries by time with a binary search. Parsing runs from walk() through parse_point()
// to parse_positions(), in a tolerant or a strict form that share the same code. Loaded positions
// are relative until validate_cues() has settled demuxer.base, so that has to run before they are
// used as file offsets. The exported functions at the end wrap these steps for callers that bring
// their own file or buffer. A cluster_position of -1 marks one that was not given.
constexpr int64_t kAbsent = -1;

// Tolerant parsing takes what there is of a cut element, and the low bits of a number that is too long.
enum class Parsing { kTolerant, kStrict };

// Calls `visit(child, its bytes)` up to the first child that is not all there.
template <class Visit>
bool walk(Bytes data, Visit visit) {
  // A child that runs past the data is not shown to `visit`, and a `visit` that returns false ends
  // the walk as a failure.
  for (ByteReader bytes(data); !bytes.empty();) {
    Element child;
    if (!read_header(bytes, child) || child.size > INT32_MAX) return false;
    const Bytes value = bytes.take(child.size);
    if (bytes.ok() && !visit(child, value)) return false;
  }
  return true;
}

// The member is written even when a strict parse then refuses the length. The bytes 01 2C give
// 300.
template <class T>
bool take_number(Bytes value, Parsing parsing, T& member) {
  member = static_cast<T>(big_endian(value));
  return parsing == Parsing::kTolerant || value.size() <= kMaxNumberLength;
}

bool parse_positions(Bytes data, Parsing parsing, kmkvd_cue_positions& positions) {
  positions.cluster_position = kAbsent;
  return walk(data, [&](const Element& child, Bytes value) {
    switch (child.id) {
      case kCueTrack: return take_number(value, parsing, positions.track);
      case kCueClusterPosition: return take_number(value, parsing, positions.cluster_position);
      case kCueBlockNumber: return take_number(value, parsing, positions.block_number);
      default: return true;
    }
  });
}

// Calls `found(positions)` for each CueTrackPositions; the time may come after them.
template <class Found>
bool parse_point(Bytes data, Parsing parsing, kmkvd_cue& cue, Found found) {
  cue.positions_count = 0;
  return walk(data, [&](const Element& child, Bytes value) {
    if (child.id == kCueTime) return take_number(value, parsing, cue.time);
    if (child.id != kCueTrackPositions) return true;
    ++cue.positions_count;
    // The child's offset counts from the start of the point's data, so the point's own offset is
    // added: data at 5000 and a child at 12 give 5012. append_point() leaves the point at 0, as it
    // doesn't keep this field.
    cue.positions = {.data_start = saturating_add(cue.data_start, child.data_start),
                     .size = static_cast<uint32_t>(child.size)};
    return parse_positions(value, parsing, cue.positions) && found(cue.positions);
  });
}

bool append_point(Bytes data, Parsing parsing, Array<Cue>& cues) {
  const size_t first = cues.size();
  kmkvd_cue point = {};
  const bool parsed = parse_point(data, parsing, point, [&](const kmkvd_cue_positions& positions) {
    return cues.push_back({{.cluster_position = positions.cluster_position}, positions.track});
  });
  // CueTime may follow the positions, so entries are stored without it and filled in here. If four
  // entries existed and this point added two, entries 4 and 5 get its time.
  for (size_t i = first; i < cues.size(); ++i) cues[i].time = point.time;
  return parsed;
}

bool load(ElementReader& file, const Element& element, Parsing parsing, Array<uint8_t>& data) {
  return file.contents(element, data) && (parsing == Parsing::kTolerant || data.isize() == element.size);
}

// Everything is parsed into local arrays and handed over at the end, so a failure leaves the
// earlier cues as they were. New cues have to be validated again.
bool replace_cues(Demuxer& demuxer, ElementReader& file, const Element& element, Parsing parsing) {
  // No usual CuePoint is shorter, so the list seldom grows.
  constexpr size_t kUsualPointSize = 16;
  Array<uint8_t> data;
  Array<Cue> cues;
  const bool parsed = load(file, element, parsing, data) && cues.reserve(data.size() / kUsualPointSize) &&
                      walk(data, [&](const Element& child, Bytes value) {
                        return child.id != kCuePoint || append_point(value, parsing, cues);
                      });
  if (!parsed) return false;
  demuxer.cues = std::move(cues);
  demuxer.cues_element = element;
  demuxer.cues_validated = false;
  return true;
}

bool read_cues_strictly(Demuxer& demuxer, ElementReader& file, const Element& cues) {
  return replace_cues(demuxer, file, cues, Parsing::kStrict);
}

// A file's cues need not be in order, which the standard algorithms do not allow.
template <class Entry>
int last_not_after(const Demuxer& demuxer, std::span<const Entry> cues, kpix_time target) {
  // Everything probed at or below `low` counts as not after the target, and everything probed at
  // `high` as after it; -1 and size() stand for the ends and are never read. For times 10, 20, 30
  // and a target of 25, index 1 raises low, index 2 lowers high, and the result is 1. A result of
  // -1 means no cue was found at or before the target.
  int low = -1;
  for (int high = static_cast<int>(cues.size()); high - low > 1;) {
    const int middle = (low + high) / 2;
    (demuxer.time(cues[middle]) <= target ? low : high) = middle;
  }
  return low;
}

// If several positions name the track, the last one stays in the entry.
void note_position(const kmkvd_cue_positions& positions, int track, kmkvd_cue_entry* entry) {
  if (entry && positions.track == static_cast<uint32_t>(track)) {
    entry->cluster_position = positions.cluster_position;
  }
}

}  // namespace

bool read_cues(Demuxer& demuxer, ElementReader& file, const Element& cues) {
  return replace_cues(demuxer, file, cues, Parsing::kTolerant);
}

// Runs once for each loaded list, since the flag is set before the file is touched. It needs
// first_cluster to be known.
void validate_cues(Demuxer& demuxer, ElementReader& file) {
  if (demuxer.cues.empty() || std::exchange(demuxer.cues_validated, true)) return;
  const int64_t first = demuxer.cues[0].cluster_position;
  // A first cue that points before the first Cluster shows that positions count from a later
  // origin. With the Cluster at 5000 and the cue at 4800, base becomes 200.
  if (first >= 0 && first < demuxer.first_cluster->start) demuxer.base = demuxer.first_cluster->start - first;
  const size_t count = demuxer.cues.size();
  // Samples the first, second and middle cues, such as 0, 1 and 5 of 10. One that doesn't lead to
  // a Cluster discards the whole list, whereas a failed read ends the check and keeps it.
  for (const size_t index : {size_t{0}, std::min<size_t>(1, count - 1), count / 2}) {
    Element element;
    if (!file.header_at(saturating_add(demuxer.base, demuxer.cues[index].cluster_position), element)) return;
    if (element.id == kCluster) continue;
    demuxer.cues = {};
    return;
  }
}

bool collect_cues(const Demuxer& demuxer, std::optional<uint32_t> track, Array<kmkvd_cue_entry>& entries) {
  if (!entries.resize_for_overwrite(demuxer.cues.size())) return false;
  size_t count = 0;
  for (const Cue& cue : demuxer.cues) {
    // The assignment copies just the kmkvd_cue_entry part of the cue, so the track is dropped and
    // the order of the file is kept.
    if (cue.cluster_position != kAbsent && (!track || cue.track == *track)) entries[count++] = cue;
  }
  entries.truncate(count);
  return true;
}

// Nearest mode moves to the following cue if that is strictly closer. Between cues at 20 and 30, a
// target of 27 takes the later and 25 the earlier. A target before the first cue gives -1 in both
// modes.
int find_cue(const Demuxer& demuxer, std::span<const kmkvd_cue_entry> cues, kpix_time target, bool nearest) {
  const int before = last_not_after(demuxer, cues, target);
  if (!nearest || before < 0 || std::cmp_equal(before + 1, cues.size())) return before;
  return demuxer.time(cues[before + 1]) - target < target - demuxer.time(cues[before]) ? before + 1 : before;
}

}  // namespace kpix::matroska

using namespace kpix;
using namespace kpix::matroska;

int parse_cues_ctx_fast(kmkvd_handle* handle, const kcmn_fal_ops* ops, void* file,
                        const kmkvd_element* cues) {
  return read_into_handle(handle, ops, file, cues, read_cues);
}

int parse_cuepoint_ctx_fast(const kmkvd_cue* parent, const uint8_t* data, int len, kmkvd_cue* cue) {
  if (!cue) return KMKVD_ERR_READ;
  // The place has to be set before parsing, because parse_point() adds cue->data_start to the
  // offsets of the positions.
  if (parent) place(*cue, element_of(*parent));
  const auto ignore = [](const kmkvd_cue_positions&) { return true; };
  return parse_point(bytes_of(data, len), Parsing::kTolerant, *cue, ignore) ? 0 : KMKVD_ERR_READ;
}

int parse_cuetrackpositions_ctx_fast(const kmkvd_cue*, const uint8_t* data, int len,
                                     kmkvd_cue_positions* positions) {
  const bool parsed = positions && parse_positions(bytes_of(data, len), Parsing::kTolerant, *positions);
  return parsed ? 0 : KMKVD_ERR_READ;
}

int parse_cues_ctx(kmkvd_handle* handle, const kcmn_fal_ops* ops, void* file, const kmkvd_element* cues) {
  return read_into_handle(handle, ops, file, cues, read_cues_strictly);
}

int parse_cuepoint_ctx(const kcmn_fal_ops* ops, void* file, kmkvd_cue* cue) {
  return parse_cuepoint(ops, file, cue, nullptr, 0);
}

int parse_cuetrackpositions_ctx(const kcmn_fal_ops* ops, void* file, kmkvd_cue_positions* positions) {
  return parse_cuetrackpositions(ops, file, positions, nullptr, 0);
}

// The vector is filled from the list that the first step stored in the handle, and is left alone
// if that step fails.
int parse_cues(kmkvd_handle* handle, const kcmn_fal_ops* ops, void* file, const kmkvd_element* cues,
               kmkvd_cue_vector* vector, int track) {
  const int result = parse_cues_ctx(handle, ops, file, cues);
  return result != 0 ? result : get_seek_from_cues(handle, ops, file, cues, vector, track);
}

int parse_cuepoint(const kcmn_fal_ops* ops, void* file, kmkvd_cue* cue, kmkvd_cue_entry* entry, int track) {
  LentFile reader(ops, file);
  Array<uint8_t> data;
  if (!cue || !load(reader, element_of(*cue), Parsing::kStrict, data)) return reader.finish(false);
  // A time of all ones tells the caller that the point had no CueTime, and a cluster_position of
  // -1 that no position named the track.
  cue->time = static_cast<uint64_t>(kAbsent);
  if (entry) entry->cluster_position = kAbsent;
  const bool parsed = parse_point(data, Parsing::kStrict, *cue, [&](const kmkvd_cue_positions& positions) {
    note_position(positions, track, entry);
    return true;
  });
  if (entry) entry->time = cue->time;
  return reader.finish(parsed);
}

int parse_cuetrackpositions(const kcmn_fal_ops* ops, void* file, kmkvd_cue_positions* positions,
                            kmkvd_cue_entry* entry, int track) {
  LentFile reader(ops, file);
  Array<uint8_t> data;
  const bool parsed = positions && load(reader, element_of(*positions), Parsing::kStrict, data) &&
                      parse_positions(data, Parsing::kStrict, *positions);
  if (parsed) note_position(*positions, track, entry);
  return reader.finish(parsed);
}

// Works on the cues already in the handle and doesn't touch the file. The array passes to the
// vector, whose capacity is the number of cues before filtering by track.
int get_seek_from_cues(kmkvd_handle* handle, const kcmn_fal_ops*, void*, const kmkvd_element*,
                       kmkvd_cue_vector* vector, int track) {
  Array<kmkvd_cue_entry> entries;
  if (!handle_cast<Demuxer>(handle) || !vector || !collect_cues(*handle, track, entries)) {
    return KMKVD_ERR_READ;
  }
  vector->count = entries.isize();
  vector->capacity = handle->cues.isize();
  vector->entries = entries.release();
  return KPIX_PARSER_OK;
}

int kmkvd_get_searchidx(kmkvd_handle* handle, kpix_time target) {
  return handle_cast<Demuxer>(handle) ? last_not_after<Cue>(*handle, handle->cues, target) : -1;
}

// A negative count is refused first, as the cast to size_t would turn it into a huge length.
int kmkvd_get_searchidx2(kmkvd_handle* handle, kpix_time target, const kmkvd_cue_vector* vector, int mode) {
  if (!handle_cast<Demuxer>(handle) || !vector || vector->count < 0) return -1;
  return find_cue(*handle, {vector->entries, static_cast<size_t>(vector->count)}, target,
                  mode == KPIX_SEEK_NEAREST);
}
