// The stream handle: a copy of one track, a file of its own, and the reader for its kind of file.
#include "parsers/mp4/stream.hpp"

#include "parsers/mp4/demuxer.hpp"
#include "parsers/mp4/fragmented_reader.hpp"
#include "parsers/mp4/plain_reader.hpp"

using namespace kpix;
using namespace kpix::mp4;

// The readers are built on file and track, so they are declared after them: members are destroyed
// in reverse order, and the readers go first.
struct kmp4fds_handle : Handle<fourcc_be("MP4S")> {
  // Runs a generic lambda on whichever reader exists. There is no check for a stream with neither,
  // so open_stream must not hand one out.
  template <class Operation>
  auto with_reader(Operation operation) {
    return plain ? operation(*plain) : operation(*fragmented);
  }

  kcmn_fal_ops ops = {};
  FileReader file;
  Track track;
  // One of the two.
  Owner<PlainReader> plain;
  Owner<FragmentedReader> fragmented;
};

namespace {

using Stream = kmp4fds_handle;

bool is_plain(Stream* stream) { return handle_cast<Stream>(stream) && stream->plain; }
bool is_fragmented(Stream* stream) { return handle_cast<Stream>(stream) && stream->fragmented; }
const Track* track_of(Stream* stream) { return handle_cast<Stream>(stream) ? &stream->track : nullptr; }
// Both index functions answer KMP4FD_ERR_FORMAT when this is false, so a video track without the
// table gets an error and not an empty list.
bool has_key_frame_table(const Track& track) {
  return track.kind() == KMP4FD_TRACK_VIDEO && track.has_sync_table();
}

// A track without a segment index uses the first that there is.
bool borrow_segments(Demuxer& demuxer, Track& track) {
  // Copying from a track that has no segments leaves the list empty, so the search goes on; once
  // it is filled, the remaining tracks are skipped. False means that a copy failed, not that no
  // index was found.
  for (const auto& other : demuxer.tracks()) {
    if (track.segment_index.segments.empty() && !track.copy_segments(*other)) return false;
  }
  return true;
}

// Builds the stream under an owner, so that each early return frees what has been made so far. The
// track is copied before segments are borrowed, which leaves the demuxer's own track unchanged.
Stream* open_stream(Demuxer* demuxer, int index, bool fragmented, int* err) {
  if (!handle_cast<Demuxer>(demuxer)) return nullptr;
  const Track* track = kmp4fd_sh_at(demuxer, index);
  // Stored times are converted with the timescale, so a track without one cannot be played.
  if (!track || track->timescale == 0) return fail_create(err, KMP4FD_ERR_FORMAT);
  auto stream = make_owner<Stream>();
  if (!stream || !stream->track.copy_from(*track) || !borrow_segments(*demuxer, stream->track)) {
    return fail_create(err, KMP4FD_ERR_NOMEM);
  }

  stream->ops = demuxer->ops;
  // Only fragmented video asks for the video hint; plain files and other kinds of track are opened
  // for ordinary reading.
  const int hint = fragmented && track->kind() == KMP4FD_TRACK_VIDEO ? KCMN_FAL_VIDEO : KCMN_FAL_READ;
  if (!stream->file.open(stream->ops, KCMN_FAL_STREAM | hint)) return fail_create(err, KMP4FD_ERR_FORMAT);
  if (fragmented) {
    stream->fragmented = make_owner<FragmentedReader>(stream->file, stream->track);
  } else {
    stream->plain = make_owner<PlainReader>(stream->file, stream->track);
  }
  if (!stream->plain && !stream->fragmented) return fail_create(err, KMP4FD_ERR_NOMEM);
  // The fragmented reader has to start successfully before the caller sees the handle; the plain
  // one has no such step.
  if (fragmented && !stream->fragmented->start()) return fail_create(err, KMP4FD_ERR_FORMAT);
  set_optional(err, KPIX_PARSER_OK);
  // From here the caller owns the stream and gives it back through kmp4fds_close.
  return stream.release();
}

// The frame functions all end here, so the handle is checked in one place before a reader is
// chosen.
int read_frame(Stream* stream, const FrameRequest& request) {
  if (!handle_cast<Stream>(stream)) return KMP4FD_ERR_FAIL;
  return stream->with_reader([&](auto& reader) { return reader.read(request); });
}

}  // namespace

// Does not check the handle, unlike the public functions, so the caller must pass an open stream.
// landed keeps its old value when no key frame is found.
bool kpix::mp4::step_to_next_key_frame(kmp4fds_handle* stream, kpix_time& landed) {
  return stream->with_reader([&](auto& reader) {
    const bool found = reader.step();
    if (found) landed = reader.time();
    return found;
  });
}

int kpix::mp4::get_frm_before_first_slice(kmp4fds_handle* stream, uint8_t* buffer, int capacity,
                                          int* length) {
  return read_frame(stream, {buffer, capacity, length, nullptr, nullptr, Reach::kBeforeFirstSlice});
}

// The handle is checked before is_fragmented is called on it. A bad one counts as not fragmented
// here and is then turned down by open_stream.
kmp4fds_handle* kmp4fds_open(kmp4fd_handle* demuxer, int index, int* err) {
  return open_stream(demuxer, index, handle_cast<Demuxer>(demuxer) && demuxer->is_fragmented(), err);
}

// Uses the plain reader whatever the demuxer says about the file; kmp4fds_open_piff likewise
// insists on the fragmented one.
kmp4fds_handle* kmp4fds_open_mp4(kmp4fd_handle* demuxer, int index, int* err) {
  return open_stream(demuxer, index, false, err);
}

kmp4fds_handle* kmp4fds_open_piff(kmp4fd_handle* demuxer, int index, int* err) {
  return open_stream(demuxer, index, true, err);
}

void kmp4fds_close(kmp4fds_handle* stream) { delete_handle<Stream>(stream); }

int kmp4fds_get_frm(kmp4fds_handle* stream, uint8_t* buffer, int capacity, int* length, kpix_time* start,
                    kpix_time* end) {
  // Leaves out the reach, which then takes its default.
  return read_frame(stream, {buffer, capacity, length, start, end});
}

int kmp4fds_get_frm_mp4(kmp4fds_handle* stream, uint8_t* buffer, int capacity, int* length, kpix_time* start,
                        kpix_time* end) {
  // A stream of the other kind is passed on as null, so its reader is never asked. The piff and
  // seek variants do the same.
  return kmp4fds_get_frm(is_plain(stream) ? stream : nullptr, buffer, capacity, length, start, end);
}

int kmp4fds_get_frm_piff(kmp4fds_handle* stream, uint8_t* buffer, int capacity, int* length, kpix_time* start,
                         kpix_time* end) {
  return kmp4fds_get_frm(is_fragmented(stream) ? stream : nullptr, buffer, capacity, length, start, end);
}

int kmp4fds_seek(kmp4fds_handle* stream, const kpix_time* target, kpix_time* landed, int mode) {
  // The range test relies on the seek modes being numbered without gaps between these two
  // constants.
  if (!handle_cast<Stream>(stream) || mode < KPIX_SEEK_AT_OR_BEFORE || mode > KPIX_SEEK_NEAREST) {
    return KMP4FD_ERR_FAIL;
  }
  return stream->with_reader([&](auto& reader) {
    const int result = reader.seek(target, mode);
    // Reports the time the reader arrived at, which may differ from the target. After a failed
    // seek landed is not written.
    if (result == KPIX_PARSER_OK) set_optional(landed, reader.time());
    return result;
  });
}

int kmp4fds_seek_mp4(kmp4fds_handle* stream, const kpix_time* target, kpix_time* landed, int mode) {
  return kmp4fds_seek(is_plain(stream) ? stream : nullptr, target, landed, mode);
}

int kmp4fds_seek_piff(kmp4fds_handle* stream, const kpix_time* target, kpix_time* landed, int mode) {
  return kmp4fds_seek(is_fragmented(stream) ? stream : nullptr, target, landed, mode);
}

int kmp4fds_seek_tfra(kmp4fds_handle* stream, kpix_time target) {
  return is_fragmented(stream) ? stream->fragmented->seek_by_random_access(target) : KMP4FD_ERR_FAIL;
}

int kmp4fds_seek_sidx(kmp4fds_handle* stream, kpix_time target) {
  return is_fragmented(stream) ? stream->fragmented->seek_by_segments(target) : KMP4FD_ERR_FAIL;
}

int kmp4fds_seek_trun() { return KMP4FD_ERR_FAIL; }

int kmp4fds_get_format(kmp4fds_handle* stream, uint8_t* buffer, int* length) {
  if (!handle_cast<Stream>(stream)) return KMP4FD_ERR_FAIL;
  // The reader is asked only if there are several descriptions to choose from; otherwise index 0
  // will do.
  const uint32_t description = stream->track.entries_kept > 1
                                   ? stream->with_reader([](auto& reader) { return reader.description(); })
                                   : 0;
  return stream->track.copy_format(description, buffer, length);
}

int kmp4fds_get_info_vid(kmp4fds_handle* stream, kmp4fd_vid_info* info) {
  return report(track_of(stream), &Track::video_info, info);
}

int kmp4fds_get_info_aud(kmp4fds_handle* stream, kmp4fd_aud_info* info) {
  return report(track_of(stream), &Track::audio_info, info);
}

int kmp4fds_get_info_txt(kmp4fds_handle* stream, kmp4fd_txt_info* info) {
  return report(track_of(stream), &Track::text_info, info);
}

// Can be called twice: first with a null buffer to learn the size, then with memory of that size.
// length is in bytes and count in rows, and both are set before capacity is compared. With 10 key
// frames and room for 4, the caller gets KMP4FD_ERR_BUFFER but also the size needed for 10.
int kmp4fds_get_idx_table(kmp4fds_handle* stream, kpix_idx_entry* buffer, int capacity, int* length,
                          int* count) {
  if (!handle_cast<Stream>(stream) || !length) return KMP4FD_ERR_FAIL;
  if (!stream->plain || !has_key_frame_table(stream->track)) return KMP4FD_ERR_FORMAT;
  const uint32_t rows = stream->track.sync_samples.count;
  // Keeps the byte size within an int, since length is one.
  if (rows > INT_MAX / sizeof *buffer) return KMP4FD_ERR_FAIL;
  *length = static_cast<int>(rows * sizeof *buffer);
  set_optional(count, static_cast<int>(rows));
  if (!buffer) return KPIX_PARSER_OK;
  return capacity < *length ? KMP4FD_ERR_BUFFER : stream->plain->list_key_frames({buffer, rows});
}

int kmp4fd_get_idx_table(kmp4fd_handle* demuxer, int index, kpix_idx_entry* buffer, int capacity, int* length,
                         int* count) {
  const Track* track = kmp4fd_sh_at(demuxer, index);
  if (!track || !length) return KMP4FD_ERR_FAIL;
  if (!has_key_frame_table(*track)) return KMP4FD_ERR_FORMAT;
  // A temporary stream does the work and is freed on return. The checks above come first, so that
  // no file is opened for a track without a table.
  const Owner<Stream> stream(kmp4fds_open_mp4(demuxer, index, nullptr));
  return kmp4fds_get_idx_table(stream.get(), buffer, capacity, length, count);
}
