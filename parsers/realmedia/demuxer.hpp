// The container and stream handles.
#pragma once

#include "common/handle.hpp"
#include "parsers/realmedia/packets.hpp"

namespace kpix::realmedia {

struct IndexRow {
  kpix_time time() const { return time_ms * KPIX_TIME_PER_MS; }

  uint32_t time_ms;
  uint32_t position;
};

// What a stream holds while it is open.
struct Reading {
  Reading(const Header& header, int stream_number) : packets(header, stream_number) {}

  PacketReader packets;
  VideoFrames video;
  AudioFrames audio;
  std::optional<Frame> ready;  // read and not yet handed out
  Array<IndexRow> rows;        // loaded on first use
  size_t row = 0;
};

// Replaces `rows` by the stream's rows of all index chunks. 0 or a krmfd_err; none is KRMFD_ERR_FORMAT.
int load_index(const Header& header, int stream_number, FileReader& file, Array<IndexRow>& rows);

}  // namespace kpix::realmedia

struct krmfds_handle : kpix::Handle<kpix::fourcc_be("MKDS")> {
  // Makes the next frame `reading->ready`, unless one is. Answers as krmfds_get_frm does.
  int prepare_frame();

  krmfd_handle* container = nullptr;
  int index = 0;
  int number = 0;
  krmfd_stream_kind kind = KRMFD_STREAM_OTHER;
  kpix::realmedia::VideoFormat video;
  kpix::realmedia::AudioFormat audio;
  kpix::Owner<kpix::realmedia::Reading> reading;
};

struct krmfd_handle : kpix::Handle<kpix::fourcc_be("RMFD")> {
  bool has_index() const { return !header.indexes.empty(); }

  kcmn_fal_ops ops = {};
  kpix::realmedia::Header header;
  kpix::TagStore tags;
  krmfds_handle streams[KRMFD_MAX_STREAMS];
  int stream_count = 0;
};

namespace kpix::realmedia {

// Null for a bad handle or index.
inline krmfds_handle* stream_at(krmfd_handle* container, int index) {
  const bool exists = handle_cast<krmfd_handle>(container) && index >= 0 && index < container->stream_count;
  return exists ? &container->streams[index] : nullptr;
}

// 0 for an open stream, else the error of every stream operation.
inline int check_open(const krmfds_handle* stream) {
  if (!handle_cast<krmfds_handle>(stream)) return KRMFD_ERR_HANDLE;
  return stream->reading ? int{KPIX_PARSER_OK} : KRMFD_ERR_STATE;
}

}  // namespace kpix::realmedia
