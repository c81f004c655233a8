// The walk over a file's top-level elements, with Info and SeekHead.
#include "parsers/matroska/demuxer.hpp"
#include "platform/log.hpp"

namespace kpix::matroska {
namespace {

constexpr uint32_t kDefaultTimecodeScale = 1'000'000;

constexpr Field kEbmlFields[] = {
    KMKVD_FIELD(kEbmlVersion, kmkvd_ebml_header, version, kNumber),
    KMKVD_FIELD(kEbmlReadVersion, kmkvd_ebml_header, read_version, kNumber),
    KMKVD_FIELD(kEbmlMaxIdLength, kmkvd_ebml_header, max_id_length, kNumber),
    KMKVD_FIELD(kEbmlMaxSizeLength, kmkvd_ebml_header, max_size_length, kNumber),
    KMKVD_FIELD(kDocType, kmkvd_ebml_header, doc_type, kText),
    KMKVD_FIELD(kDocTypeVersion, kmkvd_ebml_header, doc_type_version, kNumber),
    KMKVD_FIELD(kDocTypeReadVersion, kmkvd_ebml_header, doc_type_read_version, kNumber),
};

// Duration is missing here because it is a real number; read_info handles it by itself.
constexpr Field kInfoFields[] = {
    KMKVD_FIELD(kSegmentUid, kmkvd_seginfo, uid, kBinary),
    KMKVD_FIELD(kSegmentFilename, kmkvd_seginfo, filename, kText),
    KMKVD_FIELD(kPrevUid, kmkvd_seginfo, prev_uid, kBinary),
    KMKVD_FIELD(kPrevFilename, kmkvd_seginfo, prev_filename, kText),
    KMKVD_FIELD(kNextUid, kmkvd_seginfo, next_uid, kBinary),
    KMKVD_FIELD(kNextFilename, kmkvd_seginfo, next_filename, kText),
    KMKVD_FIELD(kTimecodeScale, kmkvd_seginfo, timecode_scale, kNumber),
    KMKVD_FIELD(kDateUtc, kmkvd_seginfo, date_utc, kNumber),
    KMKVD_FIELD(kTitle, kmkvd_seginfo, title, kText),
    KMKVD_FIELD(kMuxingApp, kmkvd_seginfo, muxing_app, kText),
    KMKVD_FIELD(kWritingApp, kmkvd_seginfo, writing_app, kText),
};

// What one Seek says: the id of an element and its position, counted from the demuxer's base. A
// position of 0 counts as not given.
struct SeekEntry {
  uint32_t id;
  int64_t position;
};

constexpr Field kSeekFields[] = {
    KMKVD_FIELD(kSeekId, SeekEntry, id, kNumber),
    KMKVD_FIELD(kSeekPosition, SeekEntry, position, kNumber),
};

// Returns false so that a caller can log and fail in one return statement. The message goes
// through "%s", so a percent sign in it would do no harm.
bool complain(const char* message) {
  log_line(Log::kError, "kmkvd_header", "%s", message);
  return false;
}

bool read_info(ElementReader& file, kmkvd_seginfo& info) {
  const bool read = file.walk(element_of(info.element), Sizes::kBelow2G, [&](const Element& child) {
    if (child.id != kDuration) return file.field(child, kInfoFields, &info);
    auto duration = static_cast<double>(info.duration);
    if (!file.real(child, duration)) return false;
    // The fraction is dropped, but a Duration that is present gives at least 1: 5400.7 becomes
    // 5400 and 0.4 becomes 1.
    info.duration = std::max<uint64_t>(truncate_real<uint64_t>(duration), 1);
    return true;
  });
  // Also done when the walk failed, so the scale is not 0 in either case. The default is in
  // nanoseconds and makes a tick of one millisecond.
  if (info.timecode_scale == 0) info.timecode_scale = kDefaultTimecodeScale;
  return read;
}

// Reads an element of a kind that the demuxer does not have yet.
bool read_top_level(Demuxer& demuxer, ElementReader& file, const Element& element) {
  // The flag is set only by a read that succeeded. A duplicate is then skipped, while a failed
  // element may be read again from another place, for instance when the walk reaches one that a
  // Seek failed to deliver.
  const auto once = [](bool& done, auto read) { return done || (done = read()); };
  // Walks the children without storing anything; only whether the walk succeeds counts.
  const auto check_children = [&] { return file.walk_fields(element, Sizes::kAsGiven, {}, nullptr); };
  switch (element.id) {
    case kInfo:
      return once(demuxer.has_info, [&] {
        place(demuxer.info.element, element).start = element.start;
        return read_info(file, demuxer.info);
      });
    case kTracks: return once(demuxer.has_tracks, [&] { return read_tracks(demuxer, file, element); });
    case kTags: return once(demuxer.has_tags, [&] { return read_tags(demuxer, file, element); });
    case kChapters: return once(demuxer.has_chapters, check_children);
    case kAttachments: return once(demuxer.has_attachments, check_children);
    case kCues: return !demuxer.cues.empty() || read_cues(demuxer, file, element);
    case kCluster:
      // Only the place of the first Cluster is kept; its blocks are not read here.
      if (!demuxer.first_cluster) demuxer.first_cluster = element;
      return true;
    default: return true;
  }
}

// Jumps to the element that one Seek names and reads it through read_top_level. The id found there
// must be the id promised, else the Seek fails. A Seek that leads to another SeekHead passes
// without being followed, so SeekHeads cannot send the parser round in circles.
bool follow_seek(Demuxer& demuxer, ElementReader& file, const Element& seek) {
  SeekEntry entry = {};
  if (!file.walk_fields(seek, Sizes::kAsGiven, kSeekFields, &entry)) return false;
  if (entry.position == 0 || (entry.id == kCluster && demuxer.first_cluster)) return true;
  Element element;
  return file.header_at(saturating_add(demuxer.base, entry.position), element) && element.id == entry.id &&
         read_top_level(demuxer, file, element);
}

bool read_seek_head(Demuxer& demuxer, ElementReader& file, const Element& seek_head) {
  return file.walk(seek_head, Sizes::kAsGiven, [&](const Element& child) {
    return child.id != kSeek || follow_seek(demuxer, file, child);
  });
}

// Cues are not asked for: without them, seek() crawls through the clusters instead.
bool is_playable(const Demuxer& demuxer) {
  return demuxer.first_cluster && demuxer.has_tracks && demuxer.has_info;
}

// Steps from one top-level element to the next by their ends, so the contents of Clusters are
// passed over. The walk stops early once the file is playable and has cues; a file without cues is
// walked to the segment's end.
bool read_segment(Demuxer& demuxer, ElementReader& file) {
  // With only a data start, the element is empty and ends where it begins, so the first pass reads
  // the segment's first child.
  Element element = {.data_start = demuxer.segment.data_start};
  while (element.end() < demuxer.segment.end() && (!is_playable(demuxer) || demuxer.cues.empty())) {
    if (!file.header_at(element.end(), element)) {
      // Not a failure in itself: a file that is cut short is still accepted if the needed elements
      // came before the cut.
      complain("Unknown data. Check file. Abnormal file.");
      break;
    }
    if (element.id == kSeekHead) {
      if (!demuxer.has_seek_head) demuxer.base = element.start;
      // A SeekHead that fails is not fatal, since the walk goes on and meets the elements
      // themselves. A failure in one of those ends the parse.
      demuxer.has_seek_head = read_seek_head(demuxer, file, element);
    } else if (!read_top_level(demuxer, file, element)) {
      return false;
    }
  }
  return is_playable(demuxer) || complain("Cannot find enough information. Check file");
}

}  // namespace

// Expects the EBML header at the file's position and the Segment directly behind it. The Segment's
// element is kept in the demuxer, where read_segment and the seeks take its bounds from.
bool read_file_header(Demuxer& demuxer, ElementReader& file) {
  file.limit_work();
  Element ebml;
  if (!file.header(ebml) || ebml.id != kEbml) return complain("[parser] ebml is not founded");
  // The record holds 32 bits, so a larger size is stored as the largest value that fits.
  demuxer.ebml.size = saturate<uint32_t>(ebml.size);
  if (!file.walk_fields(ebml, Sizes::kBelow2G, kEbmlFields, &demuxer.ebml)) {
    return complain("[parser] ebml data is not founded");
  }
  if (!file.header_at(ebml.end(), demuxer.segment) || demuxer.segment.id != kSegment) {
    return complain("[parser] segment is not founded");
  }
  return read_segment(demuxer, file);
}

}  // namespace kpix::matroska

using namespace kpix;
using namespace kpix::matroska;

// Opens the file through the handle's own operations. Each failure, from a bad handle to a missing
// Cluster, gives the same KMKVD_ERR_READ; the log tells the cause for some of them.
int kmkvd_header_parse(kmkvd_handle* handle) {
  if (!handle_cast<Demuxer>(handle)) return KMKVD_ERR_READ;
  ElementReader file;
  const bool read =
      file.open(handle->ops) ? read_file_header(*handle, file) : complain("[parser] kmkv_fopen() failed");
  return read ? 0 : KMKVD_ERR_READ;
}

int parse_segmentinfo(const kcmn_fal_ops* ops, void* file, kmkvd_seginfo* info) {
  return read_record(ops, file, info, read_info);
}

int parse_seekhead(kmkvd_handle* handle, const kcmn_fal_ops* ops, void* file,
                   const kmkvd_element* seek_head) {
  return read_into_handle(handle, ops, file, seek_head, read_seek_head);
}

int parse_seekhead_seek(kmkvd_handle* handle, const kcmn_fal_ops* ops, void* file, int64_t data_start,
                        int64_t size) {
  // follow_seek needs only the range of the Seek's data, so an element without an id is enough. A
  // size beyond 32 bits is cut to the largest that fits.
  const kmkvd_element seek = {.data_start = data_start, .size = saturate<uint32_t>(size)};
  return read_into_handle(handle, ops, file, &seek, follow_seek);
}
