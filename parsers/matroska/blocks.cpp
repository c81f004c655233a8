// The way from Cluster to Cluster and from block to block (RFC 9559, 5.1.3 and 10).
#include "parsers/matroska/demuxer.hpp"

namespace kpix::matroska {
namespace {

// How far a subtitle stream looks ahead in one call.
constexpr kpix_time kSubtitleHorizon = KPIX_TIME_PER_SECOND / 2;

constexpr Field kClusterFields[] = {
    KMKVD_FIELD(kTimecode, kmkvd_cluster, timecode, kNumber),
    KMKVD_FIELD(kPosition, kmkvd_cluster, position, kNumber),
    KMKVD_FIELD(kPrevSize, kmkvd_cluster, prev_size, kNumber),
};

// Whether the element holds a block, whose size the Cluster's record then keeps.
bool note_block(const Element& element, kmkvd_cluster& cluster) {
  // Empty elements do not count as blocks, so callers step over them like any other child.
  if (element.size == 0 || (element.id != kBlockGroup && element.id != kSimpleBlock)) return false;
  (element.id == kBlockGroup ? cluster.block_group_size : cluster.simple_block_size) =
      saturate<uint32_t>(element.size);
  return true;
}

bool read_cluster_header(ElementReader& file, kmkvd_cluster& cluster) {
  const int64_t end = element_of(cluster).end();
  // Cleared first, so that a Cluster without a timecode does not keep the one of the Cluster whose
  // record is reused.
  cluster.timecode = 0;
  Element child;
  for (cluster.next_block = cluster.data_start; cluster.next_block < end; cluster.next_block = child.end()) {
    if (!file.header_at(cluster.next_block, child)) return false;
    // Stops with next_block still at this element, so find_block() will meet it again. A Cluster
    // without blocks also succeeds, with next_block at or past its end.
    if (note_block(child, cluster)) break;
    if (!file.field(child, kClusterFields, &cluster)) return false;
  }
  return true;
}

// Expects the file at the group's first child. The last block in the group wins if the whole of it
// is read.
bool find_in_group(ElementReader& file, int64_t end, kmkvd_block& block, bool whole_group) {
  bool found = false;
  for (Element child; file.position() < end && file.header(child) && child.end() <= end;
       file.seek(child.end())) {
    if (child.id == kBlockDuration) block.duration = saturate<uint32_t>(file.number(child).value_or(0));
    if (child.id != kBlock) continue;
    place(block, child);
    found = true;
    // Stopping here saves reading on, but a duration that follows the block is then not seen.
    if (!whole_group) break;
  }
  return found;
}

int next_block(Stream& stream, kmkvd_block& block) {
  // A Cluster may hold no more blocks or none at all, hence a loop that enters Clusters until one
  // yields a block or the Segment ends.
  while (!find_block(stream.file, stream.cluster, block, true)) {
    if (const int result = enter_next_cluster(stream); result != KPIX_PARSER_OK) return result;
  }
  if (!read_block_header(stream.file, block)) return KMKVD_ERR_READ;
  // Block times are relative to the Cluster, so a negative one in a Cluster at 0 would lie before
  // the start of the stream.
  if (stream.cluster.timecode == 0 && block.timecode < 0) block.timecode = 0;
  return KPIX_PARSER_OK;
}

}  // namespace

bool enter_cluster(ElementReader& file, const Element& element, kmkvd_cluster& cluster) {
  return read_cluster_header(file, place(cluster, element));
}

int enter_next_cluster(Stream& stream) {
  // A Segment of unknown size ends with the file.
  for (Element element = element_of(stream.cluster);
       element.end() < stream.demuxer.segment.end() && element.end() != stream.file.size();) {
    // The element is replaced by its own next sibling, which is how the walk passes over whatever
    // lies between two Clusters.
    if (!stream.file.header_at(element.end(), element)) return KMKVD_ERR_READ;
    if (element.id == kCluster) {
      return enter_cluster(stream.file, element, stream.cluster) ? 0 : KMKVD_ERR_CANNOT;
    }
  }
  return KPIX_PARSER_END;
}

// Blocks that ran past their parents could all share the same bytes, and have them examined over and over.
bool find_block(ElementReader& file, kmkvd_cluster& cluster, kmkvd_block& block, bool whole_group) {
  const int64_t end = element_of(cluster).end();
  for (Element element; cluster.next_block < end && file.header_at(cluster.next_block, element);) {
    // Moved on before the element is judged, so the next call continues behind it whatever the
    // outcome here.
    cluster.next_block = element.end();
    if (!note_block(element, cluster)) continue;
    // Without this a duration from an earlier group would stick to a block that has none.
    block = {};
    if (element.id == kSimpleBlock) {
      place(block, element);
      return element.end() <= end;
    }
    if (find_in_group(file, std::min(element.end(), end), block, whole_group)) return true;
  }
  return false;
}

bool read_block_header(ElementReader& file, kmkvd_block& block) {
  file.seek(block.data_start);
  // An error left by earlier reads would otherwise make the final ok() fail for a good header.
  file.clear_error();
  uint64_t track = 0;
  if (!file.vint(kMaxShortLength, track)) return false;
  block.track = static_cast<int32_t>(track);
  // The cast gives the offset its sign: 0xFFF6 becomes -10.
  block.timecode = static_cast<int16_t>(file.be16());
  return file.ok();
}

int next_own_block(Stream& stream, kmkvd_block& block) {
  Reading& reading = stream.reading;
  for (std::optional<kpix_time> horizon;;) {
    if (const int result = next_block(stream, block); result != KPIX_PARSER_OK) return result;
    const kpix_time time = stream.demuxer.time(block_timecode(stream.cluster, block));
    const bool own = stream.owns(block);
    // Tracks are interleaved by decoding time, so another's block may come before the frames that lead up to
    // a key frame of the same time.
    if (own ? time >= reading.seek_time : time == reading.seek_time && !stream.is_video()) {
      reading.skip_to_seek_time = false;
    }
    if (own && !reading.skip_to_seek_time) return KPIX_PARSER_OK;
    if (stream.track.type != KMKVD_TRACK_SUBTITLE) continue;
    if (!horizon) horizon = time + kSubtitleHorizon;
    // Subtitles are sparse, so the search gives up half a second after the first block it met:
    // from 10 s, a block at 10.6 s ends it. Success then comes with another track's block, and
    // callers must check whose it is.
    if (time > *horizon) return KPIX_PARSER_OK;
  }
}

}  // namespace kpix::matroska

using namespace kpix::matroska;

int parse_cluster(const kcmn_fal_ops* ops, void* file, kmkvd_cluster* cluster) {
  return read_record(ops, file, cluster, read_cluster_header);
}

int parse_cluster_blockgroup(const kcmn_fal_ops* ops, void* file, kmkvd_block* block, kmkvd_cluster* cluster,
                             int whole_group) {
  LentFile reader(ops, file);
  // The pointers are tested before find_block() dereferences them, and finish() turns the outcome
  // into the result.
  return reader.finish(block && cluster && find_block(reader, *cluster, *block, whole_group));
}

int get_blockgroup(kmkvds_handle* stream, kmkvd_block* block) {
  const int refused = block ? check_stream(stream) : KMKVD_ERR_ARG;
  return refused ? refused : next_own_block(*stream, *block);
}
