// What is noted of fragments (ISO/IEC 14496-12, 8.8 and 8.16.3) and of protection (ISO/IEC 23001-7) when a
// file is opened.
#include "parsers/mp4/boxes.hpp"

namespace kpix::mp4 {
namespace {

constexpr size_t kSystemIdSize = 16;

// Where "mfro", a file's last box, says that "mfra" begins; 0 when there is none.
int64_t find_random_access_box(FileReader& file) {
  // 8 bytes of header, 4 of version and flags, and 4 that count back from the file's end: 400 in a
  // file of 10000 points to 9600. The file's position is moved, and parser_moof() seeks right
  // after.
  constexpr int kPointerBoxSize = 16;
  file.seek(file.size() - kPointerBoxSize);
  const Bytes pointer = file.peek(kPointerBoxSize);
  if (!has_text(pointer, "\0\0\0\x10mfro")) return 0;
  file.seek(file.size() - ByteReader(pointer).at(kBoxHeaderSize + kVersionAndFlagsSize).be32());
  return has_text(file.peek(kBoxHeaderSize), "mfra", sizeof(uint32_t)) ? file.position() : 0;
}

// Only an index is of interest among and behind a long file's fragments. This is where the next may be.
int64_t next_index_position(FileReader& file, Demuxer& demuxer) {
  if (const int64_t random_access = find_random_access_box(file)) return random_access;
  // The segment index that ends first decides: ends at 8000 and 9000 give 8000. With no index the
  // result is the file's end, where the walk stops.
  int64_t indexed_to = file.size();
  for (const auto& track : demuxer.tracks()) {
    if (!track->segment_index.segments.empty()) {
      indexed_to = std::min(indexed_to, track->segment_index.extent.end_offset);
    }
  }
  return indexed_to;
}

// An access point of type 1 or 2, or, as many writers have it, one at the start whose type is left open.
bool begins_with_key_frame(uint32_t access_point) {
  // The top bit stands for a start with an access point, the next three bits for its type. So
  // 0x90000000 and 0x80000000 pass, while 0x30000000 and 0 do not.
  constexpr uint32_t kAtStart = 8;
  const uint32_t type = access_point >> 28 & 7;
  return type == 1 || type == 2 || access_point >> 28 == kAtStart;
}

// A 32-bit size and that many bytes, inside the box.
bool load_sized_data(FileReader& file, const Box& box, Array<uint8_t>& data) {
  const uint32_t size = file.be32();
  // The size is held against the box before the load, so that a wrong one fails early.
  return file.ok() && size <= bytes_left(file, box) && file.load(data, size) == FileReader::Load::kOk;
}

}  // namespace

bool parser_mvex(FileReader&, const Box&, Demuxer& demuxer) {
  demuxer.movie_extends = true;
  return true;
}

bool parser_mehd(FileReader& file, const Box& box, Demuxer& demuxer) {
  demuxer.fragment_duration = kmp4f_conv_time(read_versioned(file, box), demuxer.movie_timescale);
  return true;
}

bool parser_trex(FileReader& file, const Box&, Demuxer& demuxer) {
  if (demuxer.track_defaults_count == std::size(demuxer.track_defaults)) return true;
  // Braced initializers are evaluated from left to right, so the fields have to stay in the order
  // of the file.
  demuxer.track_defaults[demuxer.track_defaults_count++] = {
      .track_id = file.be32(),
      .defaults = {
          .description = file.be32(), .duration = file.be32(), .size = file.be32(), .flags = file.be32()}};
  return true;
}

bool parser_moof(FileReader& file, const Box& box, Demuxer& demuxer) {
  constexpr int kFragmentsOfShortFile = 32;
  if (++demuxer.fragments_seen == 1) demuxer.first_fragment = box.start;
  // Happens once, at the 32nd fragment, and only if the movie came before it. Fragments that are
  // leapt over are not counted, so fragments_seen is no total for a long file.
  const bool leap = demuxer.fragments_seen == kFragmentsOfShortFile && demuxer.movie_end > 0;
  file.seek(std::max(box.end, leap ? next_index_position(file, demuxer) : 0));
  return true;
}

bool parser_tfra(FileReader& file, const Box& box, Demuxer& demuxer) {
  RandomAccessIndex index = {.track_id = file.be32()};
  Track* track = demuxer.track_with_id(index.track_id);
  // A track keeps the first index found for it. The entries stay in the file; their place and
  // layout are noted.
  if (track && track->random_access.entries.offset == 0) {
    const uint32_t lengths = file.be32();
    for (int field = 0; field < 5; ++field) {
      // The first two fields take 8 bytes in version 1 and otherwise 4. The other three take 1 to
      // 4, by two bits each: lengths of 0 in version 0 make entries of 4 + 4 + 1 + 1 + 1 = 11
      // bytes.
      const uint32_t size = field < 2 ? (box.version == 1 ? 8 : 4) : (lengths >> 2 * (4 - field) & 3) + 1;
      index.field_sizes[field] = static_cast<uint8_t>(size);
      index.entries.entry_size += size;
    }
    index.entries.count = file.be32();
    index.entries.offset = file.position();
    if (uint64_t{index.entries.count} * index.entries.entry_size > bytes_left(file, box)) return false;
    track->random_access = index;
  }
  file.seek(box.end);
  return true;
}

bool read_segment_index(FileReader& file, const Box& box, Track& track, bool only_access_points) {
  constexpr uint32_t kReferenceSize = 12, kSizeMask = 0x7FFFFFFF;
  SegmentIndex& index = track.segment_index;
  // A box that was read before must not add its segments twice.
  if (box.end <= index.extent.read_to) return true;
  if (const uint32_t timescale = file.be32()) track.timescale = timescale;
  read_versioned(file, box);  // earliest_presentation_time
  int64_t offset = saturating_add(box.end, saturate<int64_t>(read_versioned(file, box)));
  file.skip(sizeof(uint16_t));
  const uint32_t count = file.be16();
  if (!file.ok() || count * kReferenceSize > bytes_left(file, box)) return false;

  // Segments and extent are built as copies and taken over at the end, so a failure leaves the
  // index as it was. Times go on from the end of the box before.
  SegmentIndex::Extent extent = index.extent;
  Array<Segment> segments;
  if (!segments.resize(count)) return false;
  for (Segment& segment : segments) {
    const uint32_t size = file.be32() & kSizeMask;
    const kpix_time duration = mul_div(file.be32(), KPIX_TIME_PER_SECOND, track.timescale);
    // The read has to stand on the left of ||, or it would be skipped when every segment is a
    // candidate, and the next entry would start 4 bytes early.
    const bool is_candidate = begins_with_key_frame(file.be32()) || !only_access_points;
    segment = {offset, extent.end_time, is_candidate};
    // For a box that ends at 800 with a first offset of 0, sizes of 500 and 300 give segments at
    // 800 and 1300 and an end of 1600.
    extent.end_offset = offset = saturating_add(offset, size);
    extent.end_time = saturating_add(extent.end_time, duration);
  }
  if (!file.ok() || !index.segments.append(segments)) return false;
  extent.read_to = box.end;
  index.extent = extent;
  return true;
}

bool parser_sidx(FileReader& file, const Box& box, Demuxer& demuxer) {
  Track* track = demuxer.track_with_id(file.be32());
  if (!track) return true;
  track->segment_index.extent.track_id = track->id;
  return read_segment_index(file, box, *track, false);
}

bool parser_uuid(FileReader& file, const Box& box, Demuxer& demuxer) {
  static constexpr char kPiffHeader[] = "\xd0\x8a\x4f\x18\x10\xf3\x4a\x82\xb6\xc8\x32\xd8\xab\xa1\x83\xd3";
  static constexpr char kPiffDefaults[] = "\x89\x74\xdb\xce\x7b\xe7\x4c\x51\x84\xf9\x71\x48\xf9\x88\x25\x54";
  static constexpr char kSpherical[] = "\xff\xcc\x82\x63\xf8\x55\x4a\x93\x88\x14\x58\x7a\x02\x52\x1f\xdd";
  if (has_text(box.ext_type, kSpherical)) demuxer.vendor.spherical = 1;
  if (has_text(box.ext_type, kPiffDefaults) && demuxer.current) {
    file.skip(kVersionAndFlagsSize);
    return parser_tenc(file, box, demuxer, *demuxer.current);
  }
  if (has_text(box.ext_type, kPiffHeader)) {
    file.skip(kVersionAndFlagsSize + kSystemIdSize);
    Array<uint8_t> data;
    if (!load_sized_data(file, box, data)) return false;
    // A later header replaces an earlier one, unlike in parser_pssh(). update() has to follow, as
    // the record points into the bytes.
    demuxer.piff_header.bytes = std::move(data);
    demuxer.piff_header.update();
  }
  return true;
}

bool parser_pssh(FileReader& file, const Box& box, Demuxer& demuxer) {
  uint8_t head[kSystemIdSize + sizeof(uint32_t)];
  file.read(head, kSystemIdSize);
  if (box.version == 1) file.skip(uint64_t{file.be32()} * sizeof(EncryptionParameters::key_id));
  Array<uint8_t> data;
  if (!load_sized_data(file, box, data)) return false;
  // Boxes are strung together as records of system id, little-endian size and data; 32 bytes of
  // data make 16 + 4 + 32 = 52. The key ids of version 1 are left out.
  store_le<int32_t>(head + kSystemIdSize, data.isize());

  Array<uint8_t> record;
  if (!record.append(head) || !record.append(data) || !demuxer.pssh.bytes.append(record)) return false;
  demuxer.pssh.update();
  file.seek(box.end);
  return true;
}

// Fills the structure straight from the file, so its layout has to match the box. Version and
// flags must be behind the position already, which is why parser_uuid() skips them.
bool parser_tenc(FileReader& file, const Box&, Demuxer&, Track& track) {
  return file.read(&track.encryption, sizeof track.encryption);
}

}  // namespace kpix::mp4
