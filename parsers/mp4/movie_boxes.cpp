// The file's, the movie's and the tracks' headers (ISO/IEC 14496-12, clause 8). Of the sample tables only
// the place and the length are noted.
#include "parsers/mp4/boxes.hpp"
#include "parsers/mp4/conversions.hpp"

namespace kpix::mp4 {
namespace {

constexpr uint32_t kStereoBrand = fourcc_le("ss01");

kmp4fd_fragment_kind fragment_kind_of(uint32_t brand) {
  if (brand == fourcc_le("piff")) return KMP4FD_FRAGMENTS_PIFF;
  return brand == fourcc_le("dash") ? KMP4FD_FRAGMENTS_DASH : KMP4FD_UNFRAGMENTED;
}

// Brands are read little-endian, so the low byte is the brand's first character. The first four
// are read whatever they are. From the fifth on, a brand that begins with none of the usual
// initials ends the list, which keeps a damaged box with a huge size from being read to its end.
void read_compatible_brands(FileReader& file, const Box& box, Demuxer& demuxer) {
  constexpr int kAlwaysRead = 4;
  constexpr std::string_view kUsualInitials = "aimqM3";
  for (int64_t seen = 0; bytes_left(file, box) >= sizeof(uint32_t) && file.ok(); ++seen) {
    const uint32_t brand = file.le32();
    demuxer.stereoscopic |= brand == kStereoBrand;
    // A fragment brand ends the reading too, so a stereo brand listed after it goes unnoticed. The
    // kind that the major or minor brand has already set is kept.
    if (const auto kind = fragment_kind_of(brand); kind != KMP4FD_UNFRAGMENTED) {
      if (!demuxer.is_fragmented()) demuxer.fragment_kind = kind;
      return;
    }
    if (seen >= kAlwaysRead && kUsualInitials.find(static_cast<char>(brand)) == std::string_view::npos) {
      return;
    }
  }
}

void skip_versioned(FileReader& file, const Box& box, int fields) {
  for (int i = 0; i < fields; ++i) read_versioned(file, box);
}

// All ones means "unknown".
kpix_time read_duration(FileReader& file, const Box& box, uint32_t timescale) {
  const uint64_t ticks = read_versioned(file, box);
  // The pattern for "unknown" is as wide as the field: 64 bits in version 1, else 32. A version 1
  // duration of 0xFFFFFFFF is therefore an ordinary number of ticks.
  return ticks == (box.version == 1 ? UINT64_MAX : UINT32_MAX) ? 0 : kmp4f_conv_time(ticks, timescale);
}

// Takes all nine matrix values, so that the fields behind the matrix can be read next. Only exact
// quarter turns are told apart; a scaled, mirrored or slightly turned matrix gives 0.
int read_rotation(FileReader& file) {
  constexpr int32_t kOne = 1 << 16;
  int32_t matrix[9];
  for (int32_t& value : matrix) value = static_cast<int32_t>(file.be32());
  const auto is = [&](int32_t cosine, int32_t sine) {
    // The values are 16.16 fixed point, so 1.0 is 65536. For 90 degrees the cosine is 0 and the
    // sine 65536: matrix[1] must be 65536, matrix[3] -65536, and matrix[0] and matrix[4] 0.
    return matrix[0] == cosine && matrix[1] == sine && matrix[3] == -sine && matrix[4] == cosine;
  };
  if (is(0, kOne)) return 90;
  if (is(-kOne, 0)) return 180;
  return is(0, -kOne) ? 270 : 0;
}

// Notes where the entries begin, just behind the count, without reading them. When the count can't
// be read, the table stays as it was and the result is still true.
bool note_table(FileReader& file, uint32_t entry_size, TableLocation& table) {
  const uint32_t count = file.be32();
  if (file.ok()) table = {.count = count, .entry_size = entry_size, .offset = file.position()};
  return true;
}

// Moves the file while it looks through the children, and doesn't put it back. A child that is
// shorter than its own header or reaches beyond the parent ends the search, so each round moves
// forward.
bool holds_metadata(FileReader& file, const Box& parent) {
  Box child;
  while (bytes_left(file, parent) >= kBoxHeaderSize && read_box_header(file, parent.end, child)) {
    if (child.size < child.hdr_size || child.end > parent.end) break;
    if (is_metadata(child.type)) return true;
    file.seek(child.end);
  }
  return false;
}

// Once the tags are out, their covers point into the blobs.
bool keep_blob(FileReader& file, const Box& box, Demuxer& demuxer, Array<uint8_t>& blob) {
  if (box.payload == 0 || demuxer.header_read) return true;
  // The file may stand further on, since holds_metadata may have walked the box. The blob begins
  // right behind the box header, at the first byte of the payload.
  file.seek(box.start + box.hdr_size);
  if (!load_rest(file, box, blob)) return false;
  demuxer.has_tags = true;
  return true;
}

}  // namespace

bool parser_ftyp(FileReader& file, const Box& box, Demuxer& demuxer) {
  demuxer.fragment_kind = KMP4FD_UNFRAGMENTED;
  if (bytes_left(file, box) < 2 * sizeof(uint32_t)) return true;
  // This has to come before the major brand is taken, since it peeks at that brand's first two
  // bytes. parser_mp4a later relies on the flag to choose the sound entry's layout.
  demuxer.quicktime |= has_text(file.peek(2), "qt");
  const uint32_t major = file.le32();
  const uint32_t minor = file.le32();
  demuxer.stereoscopic |= major == kStereoBrand || minor == kStereoBrand;
  demuxer.fragment_kind = std::max(fragment_kind_of(major), fragment_kind_of(minor));
  read_compatible_brands(file, box, demuxer);
  return true;
}

bool parser_moov(FileReader&, const Box& box, Demuxer& demuxer) {
  demuxer.movie_end = box.end;
  return true;
}

bool parser_mdat(FileReader&, const Box& box, Demuxer& demuxer) {
  demuxer.media_seen = true;
  demuxer.media_region = {.kind = KMP4FD_REGION_MEDIA, .offset = box.start, .size = box.size};
  return true;
}

bool parser_mvhd(FileReader& file, const Box& box, Demuxer& demuxer) {
  const uint64_t created = read_versioned(file, box);
  skip_versioned(file, box, 1);
  // A timescale of 0 would be no use as a divisor, so it is raised to 1. Nothing is stored in the
  // demuxer until all fields have been read without an error.
  const uint32_t timescale = std::max(file.be32(), 1u);
  const kpix_time duration = read_duration(file, box, timescale);
  if (!file.ok()) return false;
  demuxer.movie_timescale = timescale;
  demuxer.movie_duration = duration;
  demuxer.vendor.creation_ms = kmp4f_conv_date_1970utc(created);
  // Muxers write 0 when they do not know the time.
  if (created != 0) {
    demuxer.tags.set_text(KPIX_TAG_DATE, KPIX_TEXT_UTF8,
                          bytes_of(date_text(created).data(), KMP4F_DATE_SIZE));
  }
  demuxer.has_tags = true;
  return true;
}

bool parser_trak(FileReader& file, const Box& box, Demuxer& demuxer) {
  // The track before this one is finished here, as the next "trak" begins, so the count below is
  // checked after that. A track beyond KMP4FD_MAX_TRACKS is passed over whole, and the file still
  // opens.
  kmp4fd_sh_commit(&demuxer);
  if (demuxer.track_count == KMP4FD_MAX_TRACKS) {
    file.seek(box.end);
    return true;
  }
  demuxer.track_end = box.end;
  demuxer.current = make_owner<kmp4fd_sh>();
  return demuxer.current != nullptr;
}

bool parser_udta(FileReader& file, const Box& box, Demuxer& demuxer) {
  // A later "udta" replaces the one already kept only if it holds metadata. The first is taken
  // unseen.
  if (!demuxer.user_data.empty() && !holds_metadata(file, box)) return true;
  return keep_blob(file, box, demuxer, demuxer.user_data);
}

bool parser_meta(FileReader& file, const Box& box, Demuxer& demuxer) {
  return !demuxer.meta.empty() || keep_blob(file, box, demuxer, demuxer.meta);
}

// Relies on "mvhd" having been read, because a track header counts its duration in the movie's
// timescale. parser_mdhd then replaces both timescale and duration with the media's own. Width and
// height are stored as they stand in the file, in 16.16 fixed point: 1920 is kept as 1920 * 65536.
bool parser_tkhd(FileReader& file, const Box& box, Demuxer& demuxer, Track& track) {
  constexpr int kBytesBeforeMatrix = 16;
  skip_versioned(file, box, 2);
  track.id = file.be32();
  file.skip(sizeof(uint32_t));
  track.timescale = demuxer.movie_timescale;
  track.duration = read_duration(file, box, track.timescale);
  file.skip(kBytesBeforeMatrix);
  track.rotation = read_rotation(file);
  track.display_width = static_cast<int32_t>(file.be32());
  track.display_height = static_cast<int32_t>(file.be32());
  return true;
}

bool parser_mdhd(FileReader& file, const Box& box, Demuxer&, Track& track) {
  skip_versioned(file, box, 2);
  track.timescale = std::max(file.be32(), 1u);
  track.duration = read_duration(file, box, track.timescale);
  track.language = file.be16();
  return true;
}

// A QuickTime track has a second one for its data handler, which leaves the kind and replaces the name.
bool parser_hdlr(FileReader& file, const Box& box, Demuxer& demuxer, Track& track) {
  constexpr int kReservedBytes = 12;
  file.skip(sizeof(uint32_t));
  const uint32_t type = file.le32();
  file.skip(kReservedBytes);
  // Has to be asked before the handler is set below. It tells a track's first handler from a
  // second one, which must not change the kind.
  const bool has_kind = track.kind() != KMP4FD_TRACK_OTHER;
  if (kmp4fd_sh_can_append(&demuxer, type) != KPIX_PARSER_OK) {
    if (!has_kind) {
      // A track that can't be taken is dropped whole: the file goes to the end of the "trak" box
      // and the current track is released, so `track` must not be used after this. A refused
      // second handler leaves the track alone.
      file.seek(std::max(demuxer.track_end, box.end));
      demuxer.current.reset();
    }
    return true;
  }
  if (!has_kind) track.handler = type;
  // One byte of the array is kept for the terminator, and longer names are cut. The terminator is
  // set before the read, at the place where the name will end.
  const auto length = static_cast<size_t>(std::min<uint64_t>(bytes_left(file, box), sizeof track.name - 1));
  track.name[length] = '\0';
  return file.read(track.name, length);
}

bool parser_stbl(FileReader&, const Box& box, Demuxer&, Track& track) {
  track.index_region = {.kind = KMP4FD_REGION_INDEX, .offset = box.start, .size = box.size};
  return true;
}

// Starts the count of entries afresh. begin_entry compares against the number noted here, which is
// capped at kMaxSampleEntries whatever the file announces.
bool parser_stsd(FileReader& file, const Box&, Demuxer&, Track& track) {
  track.entries_kept = 0;
  track.entries_announced = std::min(file.be32(), kMaxSampleEntries);
  return true;
}

bool parser_stts(FileReader& file, const Box&, Demuxer&, Track& track) {
  return note_table(file, 2 * sizeof(uint32_t), track.time_runs);
}

bool parser_ctts(FileReader& file, const Box&, Demuxer&, Track& track) {
  return note_table(file, 2 * sizeof(uint32_t), track.offset_runs);
}

bool parser_stsc(FileReader& file, const Box&, Demuxer&, Track& track) {
  return note_table(file, 3 * sizeof(uint32_t), track.chunk_runs);
}

// A size other than 0 applies to all samples, and then no table follows the count. The count is
// noted in either case, since it is also the number of samples.
bool parser_stsz(FileReader& file, const Box&, Demuxer&, Track& track) {
  track.constant_size = file.be32();
  return note_table(file, sizeof(uint32_t), track.sizes);
}

bool parser_stco(FileReader& file, const Box&, Demuxer&, Track& track) {
  return note_table(file, sizeof(uint32_t), track.chunk_offsets);
}

// Shares chunk_offsets with parser_stco; the entry size of 8 instead of 4 tells the two layouts
// apart.
bool parser_co64(FileReader& file, const Box&, Demuxer&, Track& track) {
  return note_table(file, sizeof(uint64_t), track.chunk_offsets);
}

// Works on a local table, so that a refused one leaves the track unchanged. Refused are a second
// table and one that needs more bytes than the file has left: 1000 entries need 4000. The product
// is taken in 64 bits, as a 32-bit one could wrap.
bool parser_stss(FileReader& file, const Box&, Demuxer&, Track& track) {
  TableLocation table;
  note_table(file, sizeof(uint32_t), table);
  if (track.has_sync_table() || int64_t{table.count} * table.entry_size > file.remaining()) return false;
  track.sync_samples = table;
  return true;
}

}  // namespace kpix::mp4
