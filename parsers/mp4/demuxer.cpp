// Opening a file: the walk, the list of tracks, and the info record.
#include "parsers/mp4/boxes.hpp"

using namespace kpix;
using namespace kpix::mp4;

// With a duplicate id the first track in the list wins. A track still in `current` is not found.
Track* kmp4fd_handle::track_with_id(uint32_t id) {
  for (const auto& track : tracks()) {
    if (track->id == id) return track.get();
  }
  return nullptr;
}

int kmp4fd_handle::count_of(kmp4fd_track_kind kind) {
  int count = 0;
  for (const auto& track : tracks()) count += track->kind() == kind;
  return count;
}

namespace {

constexpr int kMaxTracksOfKind = 16;
constexpr int kNoMovie = 0;

// The object type indications of the MP4 registration authority.
enum ObjectType : uint8_t {
  kMpeg4Visual = 0x20,
  kH264 = 0x21,
  kMpeg4Audio = 0x40,
  kAacMain = 0x66,
  kAacScalableRate = 0x68,
  kMpeg2Audio = 0x69,
  kMpeg1Audio = 0x6B,
  kQcelp = 0xE1,
};

// A known object type overrules the stored format, but within the track's own kind: 0x21 makes a
// video track "avc1" and leaves an audio track as it is. A second pass changes nothing, which
// settle_tracks() needs because it appends tracks again.
uint32_t format_by_object_type(const Track& track) {
  const uint8_t type = track.decoder.object_type;
  if (track.kind() == KMP4FD_TRACK_VIDEO) {
    if (type == kMpeg4Visual) return fourcc_le("m4s2");
    if (type == kH264) return fourcc_le("avc1");
  } else if (track.kind() == KMP4FD_TRACK_AUDIO) {
    if (type == kMpeg4Audio || (type >= kAacMain && type <= kAacScalableRate)) return kFormatAac;
    if (type == kMpeg2Audio || type == kMpeg1Audio) return kFormatMpegAudio;
    if (type == kQcelp) return fourcc_le("sqcp");
  }
  return track.format;
}

// Takes over the track. The caller makes sure that it is not null and that a slot is free. The
// index equals the slot's number, and describe() fills its arrays by it.
void append(Demuxer& demuxer, Owner<kmp4fd_sh> track) {
  track->format = format_by_object_type(*track);
  track->index = demuxer.track_count;
  demuxer.slots[demuxer.track_count++] = std::move(track);
}

// The context may be something other than a demuxer, as kmp4fd_parse() passes on its caller's. The
// steps that concern tracks and media are then left out.
int walk_file(FileReader& file, Grammar grammar, void* context) {
  Demuxer* demuxer = handle_cast<Demuxer>(context);
  BoxWalker walker(file, grammar, context);
  while (!walker.at_end()) {
    // Noted anew before each step until media_seen is set, so what stays is the position in front
    // of the step that set it, with the rest of the file as the size.
    if (demuxer && demuxer->movie_end > 0 && !demuxer->media_seen && !demuxer->is_fragmented()) {
      demuxer->media_region = {
          .kind = KMP4FD_REGION_MEDIA, .offset = file.position(), .size = file.remaining()};
    }
    if (!walker.step()) return KMP4FD_PARSE_DONE;
    // Behind the movie box the last track has to join the list, because later boxes look tracks up
    // by id. Further calls find `current` empty and change nothing.
    if (demuxer && demuxer->movie_end > 0 && file.position() >= demuxer->movie_end) kmp4fd_sh_commit(demuxer);
  }
  // A position behind the file's end means that the last box claims more bytes than there are.
  // With a movie found this still counts as done, unless the cut went through the first "trak" and
  // left no track.
  if (file.position() <= file.size()) return KMP4FD_PARSE_DONE;
  if (!demuxer || demuxer->movie_end == 0) return kNoMovie;
  const bool first_track_cut = walker.cut_type() == fourcc_le("trak") && demuxer->track_count == 0;
  return first_track_cut ? KMP4FD_ERR_DATA : KMP4FD_PARSE_DONE;
}

// A file without a brand for it shows only at its first fragment whether tracks without samples are of use.
void settle_tracks(Demuxer& demuxer) {
  const auto tracks = demuxer.tracks();
  const bool has_samples =
      std::ranges::any_of(tracks, [](const auto& track) { return track->has_samples(); });
  // Has to come before the tracks are tested again: with header_read set, kmp4fd_sh_valid() turns
  // down a track without samples unless the file counts as fragmented.
  if (!demuxer.is_fragmented() && demuxer.movie_extends && demuxer.fragments_seen > 0 && !has_samples) {
    demuxer.fragment_kind = KMP4FD_FRAGMENTS_DASH;
  }
  demuxer.header_read = true;
  demuxer.track_count = 0;
  // Closes gaps in place, over a span that still has the old count. If the second of three tracks
  // fails, the third moves from slot 2 to slot 1 and gets index 1. A track is moved out first
  // because append() may write to the slot it came from.
  for (auto& slot : tracks) {
    Owner<kmp4fd_sh> track = std::move(slot);
    if (kmp4fd_sh_valid(&demuxer, track.get()) == KPIX_PARSER_OK) append(demuxer, std::move(track));
  }
}

// The longest track decides, then movie_duration. In a fragmented file without a movie_duration,
// fragment_duration replaces both if it is not 0. Tracks of 0, 40 and 60 in a movie of 50 give 60,
// and the first track is set to 50.
kpix_time settle_durations(Demuxer& demuxer) {
  kpix_time duration = 0;
  for (const auto& track : demuxer.tracks()) duration = std::max(duration, track->duration);
  if (duration == 0) duration = demuxer.movie_duration;
  if (demuxer.is_fragmented() && demuxer.movie_duration == 0 && demuxer.fragment_duration != 0) {
    duration = demuxer.fragment_duration;
  }
  for (const auto& track : demuxer.tracks()) {
    if (track->duration == 0) track->duration = demuxer.movie_duration ? demuxer.movie_duration : duration;
  }
  return duration;
}

// A track without a random access index uses the first that there is.
void prepare_fragments(Demuxer& demuxer) {
  RandomAccessIndex shared;
  for (const auto& track : demuxer.tracks()) {
    // Set before the index is shared, so that a borrowed index keeps the timescale of the track it
    // was read for.
    track->random_access.timescale = track->timescale;
    if (shared.entries.count == 0) shared = track->random_access;
  }
  const auto all_defaults = std::span(demuxer.track_defaults).first(demuxer.track_defaults_count);
  for (const auto& track : demuxer.tracks()) {
    track->first_fragment = demuxer.first_fragment;
    if (track->random_access.entries.count == 0) track->random_access = shared;
    const auto own = std::ranges::find(all_defaults, track->id, &TrackDefaults::track_id);
    if (own != all_defaults.end()) track->defaults = own->defaults;
  }
}

// An offset or size of 0 stands for no region. Regions that find the record full are dropped.
void add_region(kmp4fd_info& info, const kpix_file_region& region) {
  if (region.offset > 0 && region.size > 0 && info.region_count < KMP4FD_MAX_REGIONS) {
    info.regions[info.region_count++] = region;
  }
}

// Protection data and tags are handed out as pointers into the demuxer, so they end with
// kmp4fd_delete().
void describe(Demuxer& demuxer, kpix_time duration, kmp4fd_info& info) {
  info = {.stream_count = demuxer.track_count,
          .video_count = demuxer.count_of(KMP4FD_TRACK_VIDEO),
          .audio_count = demuxer.count_of(KMP4FD_TRACK_AUDIO),
          .text_count = demuxer.count_of(KMP4FD_TRACK_TEXT),
          .duration = duration,
          .piff_header = demuxer.piff_header.publish(),
          .pssh = demuxer.pssh.publish(),
          .tags = demuxer.has_tags ? &demuxer.tags : nullptr,
          .fragment_kind = demuxer.fragment_kind};
  // Without video the file counts as seekable; with video, one seekable video track is enough.
  info.seekable = info.video_count == 0;
  for (const auto& track : demuxer.tracks()) {
    info.kind[track->index] = track->kind();
    info.fourcc[track->index] = track->format;
    info.seekable |= track->kind() == KMP4FD_TRACK_VIDEO && track->is_seekable();
    add_region(info, track->index_region);
  }
  add_region(info, demuxer.media_region);
}

}  // namespace

int kmp4fd_parse(const kmp4fd_handler* table, int rows, const uint32_t* containers, int container_count,
                 const kcmn_fal_ops* ops, void* file, void* context) {
  FileReader reader;
  if (!ops || rows < 0 || container_count < 0 || !reader.borrow(*ops, file)) return KMP4FD_ERR_FAIL;
  const Grammar grammar = {{table, table + rows}, {containers, containers + container_count}};
  return walk_file(reader, grammar, context);
}

kmp4fd_handle* kmp4fd_create(const kcmn_fal_ops* ops, int, kmp4fd_info* info, int* err) {
  if (!ops || !info) return fail_create(err, KMP4FD_ERR_FAIL);
  FileReader file;
  if (!file.open(*ops)) return fail_create(err, KMP4FD_ERR_IO);
  auto demuxer = make_owner<Demuxer>();
  if (!demuxer) return fail_create(err, KMP4FD_ERR_NOMEM);
  demuxer->ops = *ops;

  if (walk_file(file, movie_grammar(), demuxer.get()) != KMP4FD_PARSE_DONE ||
      (demuxer->is_fragmented() && demuxer->fragments_seen == 0)) {
    return fail_create(err, KMP4FD_ERR_FORMAT);
  }
  // The order counts: the track still being built joins the list, then unusable ones go and the
  // rest get their final index, and after that indexes and defaults are given out.
  kmp4fd_sh_commit(demuxer.get());
  settle_tracks(*demuxer);
  prepare_fragments(*demuxer);
  kmp4fd_get_tags(demuxer.get());
  describe(*demuxer, settle_durations(*demuxer), *info);
  set_optional(err, KPIX_PARSER_OK);
  return demuxer.release();
}

kmp4fd_handle* kmp4fd_delete(kmp4fd_handle* demuxer) {
  delete_handle<Demuxer>(demuxer);
  return nullptr;
}

kmp4fd_sh* kmp4fd_sh_at(kmp4fd_handle* demuxer, int index) {
  if (!handle_cast<Demuxer>(demuxer) || index < 0 || index >= demuxer->track_count) return nullptr;
  return demuxer->slots[index].get();
}

int kmp4fd_sh_can_append(kmp4fd_handle* demuxer, uint32_t handler_type) {
  if (!handle_cast<Demuxer>(demuxer) || demuxer->track_count == KMP4FD_MAX_TRACKS) return KMP4FD_ERR_FAIL;
  // These two count towards the whole list, but not towards the limit of a kind.
  if (is_one_of(handler_type, {fourcc_le("url "), fourcc_le("alis")})) return KPIX_PARSER_OK;
  const kmp4fd_track_kind kind = kind_of(handler_type);
  if (kind == KMP4FD_TRACK_OTHER || demuxer->count_of(kind) == kMaxTracksOfKind) return KMP4FD_ERR_FAIL;
  return KPIX_PARSER_OK;
}

// The rule about samples waits for header_read, since before settle_tracks() it is open whether
// fragments will bring them. Null is turned down too, which kmp4fd_sh_commit() relies on.
int kmp4fd_sh_valid(kmp4fd_handle* demuxer, const kmp4fd_sh* track) {
  if (!handle_cast<Demuxer>(demuxer) || !track || !track->is_complete()) return KMP4FD_ERR_FAIL;
  if (demuxer->header_read && !demuxer->is_fragmented() && !track->has_samples()) return KMP4FD_ERR_FAIL;
  return KPIX_PARSER_OK;
}

int kmp4fd_sh_append(kmp4fd_handle* demuxer, const kmp4fd_sh* track) {
  if (!track || kmp4fd_sh_can_append(demuxer, track->handler) != KPIX_PARSER_OK) return KMP4FD_ERR_FAIL;
  auto copy = make_owner<kmp4fd_sh>();
  if (!copy || !copy->copy_from(*track)) return KMP4FD_ERR_NOMEM;
  append(*demuxer, std::move(copy));
  return KPIX_PARSER_OK;
}

// Empties `current` in any case: a track that is incomplete or finds no room is freed, and the
// result is still KPIX_PARSER_OK.
int kmp4fd_sh_commit(kmp4fd_handle* demuxer) {
  if (!handle_cast<Demuxer>(demuxer)) return KMP4FD_ERR_FAIL;
  Owner<kmp4fd_sh> track = std::move(demuxer->current);
  if (kmp4fd_sh_valid(demuxer, track.get()) == KPIX_PARSER_OK &&
      kmp4fd_sh_can_append(demuxer, track->handler) == KPIX_PARSER_OK) {
    append(*demuxer, std::move(track));
  }
  return KPIX_PARSER_OK;
}

int kmp4fd_get_info_vid(kmp4fd_handle* demuxer, int index, kmp4fd_vid_info* info) {
  return report(kmp4fd_sh_at(demuxer, index), &Track::video_info, info);
}

int kmp4fd_get_info_aud(kmp4fd_handle* demuxer, int index, kmp4fd_aud_info* info) {
  return report(kmp4fd_sh_at(demuxer, index), &Track::audio_info, info);
}

int kmp4fd_get_info_txt(kmp4fd_handle* demuxer, int index, kmp4fd_txt_info* info) {
  return report(kmp4fd_sh_at(demuxer, index), &Track::text_info, info);
}

int kmp4fd_get_format(kmp4fd_handle* demuxer, int index, uint8_t* buffer, int* length) {
  return kmp4fd_sh_get_format(kmp4fd_sh_at(demuxer, index), buffer, length);
}

// A null buffer asks for the length alone. The incoming *length is not read, so the buffer must
// have room for the whole of user_data.
int kmp4fd_get_udta(kmp4fd_handle* demuxer, uint8_t* buffer, int* length) {
  if (!handle_cast<Demuxer>(demuxer) || !length) return KMP4FD_ERR_FAIL;
  *length = demuxer->user_data.isize();
  if (buffer) copy_bytes(buffer, demuxer->user_data);
  return KPIX_PARSER_OK;
}
