/*
 * Writes the state of a demuxer, or of an open stream, as a flat run of bytes for two C entry
 * points. Both check their arguments and then give write_dump() a callback that may run twice,
 * once to count and once to fill, so the writers must produce the same length both times. The
 * order and width of the fields are the format: a field added, moved or widened shifts what
 * follows it.
 */
#include "parsers/avi/demuxer.hpp"

namespace kpix::avi {
namespace {

// Stands for a pointer or a reserved word, so that a dump is the same on every processor.
constexpr int32_t kBlank = 0;

void write(Dump& out, const kavid_handle& demuxer) {
  const kavid_info& info = demuxer.info;
  out.fields(demuxer.tag);
  // The record is copied up to its tags, and a blank word takes their place.
  out.bytes(bytes_of(&info, offsetof(kavid_info, tags)));
  out.fields(kBlank, info.reserved, demuxer.main, info.stream_count, info.video_count, info.audio_count,
             info.drm_count);
  out.fields(demuxer.idx1.position, demuxer.idx1.size, demuxer.idx1.size / kIdx1EntrySize,
             int32_t{demuxer.opendml}, demuxer.movi.isize());
  for (const kavid_movi& list : demuxer.movi) out.fields(list.start, list.end);
  out.fields(demuxer.movi.empty() ? 0 : demuxer.movi.back().end, int32_t{demuxer.absolute_offsets});
}

void write(Dump& out, const kavids_handle& stream) {
  out.fields(stream.clock, stream.header, stream.super_index.position, stream.super_index.size);
  for (const Array<uint8_t>* payload : {&stream.format, &stream.protection}) {
    // The length goes first, so an absent payload shows as a zero with no bytes behind it.
    out.fields(payload->isize());
    out.bytes(*payload);
  }
  out.fields(stream.number, std::max(stream.header.initial_frames, stream.header.start), stream.kind,
             stream.ids);
  if (stream.kind == KAVID_STREAM_AUDIO) {
    out.bytes(bytes_of(&stream.audio, offsetof(kavid_aud_info, name)));
    out.fields(stream.audio.name.encoding, stream.audio.name.length, kBlank, kBlank);
  } else if (stream.kind == KAVID_STREAM_DRM) {
    out.fields(stream.drm);
  } else {
    out.fields(stream.video);
  }
  // The strategy is null while a stream is closed, which is why kavids_dump() tests is_open()
  // beforehand.
  out.fields(stream.duration, stream.video.frames_per_second, stream.strategy->position(),
             static_cast<int32_t>(stream.strategy->kind()));
  stream.strategy->dump(out);
}

}  // namespace
}  // namespace kpix::avi

using namespace kpix;
using namespace kpix::avi;

int kavid_dump(kavid_handle* demuxer, void* buf, int* size, int cap) {
  if (!handle_cast<kavid_handle>(demuxer) || !size) return KAVID_ERR_ARGUMENT;
  return write_dump(buf, size, cap, [=](Dump& out) { avi::write(out, *demuxer); });
}

int kavids_dump(kavids_handle* stream, void* buf, int* size, int cap) {
  if (!handle_cast<kavids_handle>(stream) || !size) return KAVID_ERR_ARGUMENT;
  if (!stream->is_open()) return KAVID_ERR_STATE;
  return write_dump(buf, size, cap, [=](Dump& out) { avi::write(out, *stream); });
}
