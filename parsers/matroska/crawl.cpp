// Seeking in a file without Cues, by looking at the frames.
#include "parsers/matroska/demuxer.hpp"
#include "platform/log.hpp"

namespace kpix::matroska {
namespace {

// Lists the Clusters of an open stream by the time of their first block, picks the one where a
// search starts, and walks blocks from there until a key frame of the stream turns up. The list is
// built when it is empty and then kept in the stream. The walk moves stream.cluster, which is also
// the stream's reading position, so a found key frame leaves the stream there with its time in
// reading.seek_time, while a failed search leaves it wherever the walk ended.
int append_clusters(Stream& stream) {
  kmkvd_cluster& cluster = stream.cluster;
  if (!enter_cluster(stream.file, *stream.demuxer.first_cluster, cluster)) return KMKVD_ERR_CANNOT;
  for (;;) {
    if (kmkvd_block block; find_block(stream.file, cluster, block, false)) {
      if (!read_block_header(stream.file, block)) return KMKVD_ERR_READ;
      const int64_t time = stream.demuxer.nanoseconds(block_timecode(cluster, block));
      if (!stream.clusters.push_back(
              {.data_start = cluster.data_start, .time = time, .size = cluster.size})) {
        stream.clusters.clear();
        return KMKVD_ERR_STATE;
      }
    }
    if (const int result = enter_next_cluster(stream); result != KPIX_PARSER_OK) {
      return result == KMKVD_ERR_CANNOT ? result : 0;
    }
  }
}

// Lists the Clusters that have blocks. Those before a damaged one stay listed.
int list_clusters(Stream& stream) {
  stream.clusters.clear();
  // append_clusters() uses stream.cluster as its cursor, so the reading position is saved here and
  // put back on success and failure alike.
  const kmkvd_cluster current = stream.cluster;
  const int result = append_clusters(stream);
  stream.cluster = current;
  // The links are set once the list has its final length, because they point into the array itself
  // and growth may move the nodes.
  for (size_t i = 1; i < stream.clusters.size(); ++i) {
    stream.clusters[i].prev = &stream.clusters[i - 1];
    stream.clusters[i - 1].next = &stream.clusters[i];
  }
  return result;
}

// Gives the last Cluster that starts at or before the target, or the first one if all start later.
// With Clusters at 0, 2 and 4 s, a target of 30,000,000 ticks (3 s) gives the second. Null means
// an empty list.
const kmkvd_cluster_node* start_node(const Stream& stream, kpix_time target) {
  const kmkvd_cluster_node* node = stream.clusters.empty() ? nullptr : stream.clusters.begin();
  if (!node || node->time / kNanosecondsPerTick > target) return node;
  while (node->next && node->next->time / kNanosecondsPerTick <= target) node = node->next;
  return node;
}

class Crawler {
 public:
  Crawler(Stream& stream, kpix_time target)
      : stream_(stream), target_(target), codec_id_(kcmn_fcc2mt(static_cast<int>(stream.fourcc))) {}

  // The first key frame after the target.
  int forwards(const kmkvd_cluster_node& node) {
    int result = enter(node);
    while (result == KPIX_PARSER_OK) {
      result = scan_cluster(true);
      if (result != KPIX_PARSER_OK || key_) break;
      result = enter_next_cluster(stream_);
    }
    return land(result);
  }

  // The last key frame at or before the target, or else the first of all.
  int backwards(const kmkvd_cluster_node& start) {
    for (const kmkvd_cluster_node* node = &start; node; node = node->prev) {
      int result = enter(*node);
      if (result == KPIX_PARSER_OK) result = scan_cluster(false);
      if (result != KPIX_PARSER_OK || key_) return land(result);
    }
    // Every key frame lies after the target here, so the first one found from the start of the
    // file is the first of all. Streams other than video have no such fallback.
    return stream_.is_video() && forwards(stream_.clusters[0]) == KPIX_PARSER_OK ? 0 : KMKVD_ERR_CANNOT;
  }

 private:
  static constexpr int kMaxOtherFrames = 1025;

  struct Key {
    int64_t position;
    kpix_time time;
  };

  int enter(const kmkvd_cluster_node& node) {
    return enter_cluster(stream_.file, element_of(node), stream_.cluster) ? 0 : KMKVD_ERR_CANNOT;
  }

  // `position` is where the search for each block began, so land() can set next_block back and the
  // key frame itself is read next. Going backwards, each later key frame replaces key_, which
  // leaves the last one at or before the target.
  int scan_cluster(bool after_target) {
    kmkvd_cluster& cluster = stream_.cluster;
    kmkvd_block block;
    for (int64_t position = cluster.next_block; find_block(stream_.file, cluster, block, false);
         position = cluster.next_block) {
      if (!read_block_header(stream_.file, block)) return KMKVD_ERR_READ;
      if (!stream_.owns(block)) continue;
      // Compared as it will be reported, so that a landed time leads to the same frame again.
      const kpix_time time = stream_.demuxer.time(block_timecode(cluster, block));
      if (time > target_ && !after_target) break;
      if (time <= target_ && after_target) continue;
      if (const int result = examine(block, {position, time}); result != KPIX_PARSER_OK) return result;
      if (key_ && after_target) break;
    }
    return KPIX_PARSER_OK;
  }

  int examine(const kmkvd_block& block, const Key& candidate) {
    if (stream_.is_video()) {
      if (const int result = stream_.payload.parse(stream_.file, block); result != KPIX_PARSER_OK) {
        return result;
      }
      if (stream_.nal_length_size != 0 && stream_.payload.laced()) return KMKVD_ERR_CANNOT;
      const std::optional<bool> key = is_key_frame(stream_.frame(0), codec_id_, stream_.nal_length_size);
      if (!key) return KMKVD_ERR_STATE;
      if (*key) {
        key_ = candidate;
        return KPIX_PARSER_OK;
      }
    }
    // The count runs on from Cluster to Cluster and is not reset by a key frame. The 1025th frame
    // that is not a key frame ends the search.
    if (++other_frames_ < kMaxOtherFrames) return KPIX_PARSER_OK;
    log_line(Log::kError, kLogTag, "No Key frame found within next 1024 frames");
    return KMKVD_ERR_STATE;
  }

  int land(int result) {
    if (result != KPIX_PARSER_OK) return result;
    stream_.cluster.next_block = key_->position;
    stream_.reading.seek_time = key_->time;
    return KPIX_PARSER_OK;
  }

  Stream& stream_;
  const kpix_time target_;
  const int codec_id_;
  std::optional<Key> key_;
  int other_frames_ = 0;
};

}  // namespace

int crawl(Stream& stream, kpix_time target, bool forwards) {
  if (stream.clusters.empty()) list_clusters(stream);
  const kmkvd_cluster_node* node = start_node(stream, target);
  if (!node) return KMKVD_ERR_CANNOT;
  Crawler crawler(stream, target);
  return forwards ? crawler.forwards(*node) : crawler.backwards(*node);
}

}  // namespace kpix::matroska

using namespace kpix::matroska;

// Rebuilds the list even if there is one, so nodes obtained earlier must not be used afterwards.
int kmkvds_make_cluster_list(kmkvds_handle* stream) {
  const int refused = check_stream(stream);
  return refused ? refused : list_clusters(*stream);
}

const kmkvd_cluster_node* kmkvds_find_cluster_list(kmkvds_handle* stream, const kpix_time* target) {
  return target && check_stream(stream) == KPIX_PARSER_OK ? start_node(*stream, *target) : nullptr;
}
