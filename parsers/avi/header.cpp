// The walk over a file's header chunks, and the streams that they describe.
#include "parsers/avi/demuxer.hpp"
#include "platform/log.hpp"

namespace kpix::avi {
namespace {

constexpr char kLogTag[] = "kavid_header";
constexpr int kMaxStreamsOfAKind = 16;
constexpr int kMaxZeroHeaders = 10;

int fail(const char* message, int result = KAVID_ERR_FAIL) {
  log_line(Log::kError, kLogTag, "%s", message);
  return result;
}

int kind_of(uint32_t type) {
  if (type == kAudioType) return KAVID_STREAM_AUDIO;
  return type == kVideoType ? KAVID_STREAM_VIDEO : KAVID_STREAM_OTHER;
}

// Appends to the slots without testing for room, so callers compare stream_count with
// KAVID_MAX_STREAMS first. The count rises only after the allocation has succeeded, which keeps
// null slots out of streams().
kavids_handle* add_stream(kavid_handle& demuxer, int kind, const StreamHeader& header) {
  Owner<kavids_handle>& stream = demuxer.slots[demuxer.stream_count];
  stream = make_owner<kavids_handle>(demuxer, demuxer.stream_count);
  if (!stream) return nullptr;
  ++demuxer.stream_count;
  stream->kind = kind;
  stream->header = header;
  return stream.get();
}

void take_wave_format(const WaveFormat& wave, StreamHeader& header) {
  constexpr uint16_t kLayer3 = 0x55, kLayer3FrameSamples = 1152;
  // Replaces the handler from "strh", so that for audio the field holds the format tag from now
  // on.
  header.handler = wave.tag;
  // Some writers leave the rate of variable-rate MP3 unset.
  if (wave.tag == kLayer3 && wave.block_align == kLayer3FrameSamples && header.rate == 1 &&
      wave.sample_rate != 1) {
    // A frame then lasts 1152 samples: at 44100 Hz that is 1152 / 44100 seconds, about 26 ms. The
    // scale above 1 also lets kavid_frmtime_ctor() time the stream by frames, if its sample size
    // is 0.
    header.scale = kLayer3FrameSamples;
    header.rate = wave.sample_rate;
  }
}

std::optional<kpix_tag_field> tag_field(uint32_t id) {
  switch (id) {
    case fourcc_le("INAM"):
    case fourcc_le("ISBJ"): return KPIX_TAG_TITLE;
    case fourcc_le("IART"): return KPIX_TAG_ARTIST;
    case fourcc_le("IGNR"): return KPIX_TAG_GENRE;
    case fourcc_le("ICRD"): return KPIX_TAG_DATE;
    default: return {};
  }
}

// An entry is an id, a 32-bit length and the text. Entries with other ids are stepped over, and a
// tail too short for a header and some text ends the loop.
void read_tags(ByteReader list, TagStore& tags) {
  while (list.remaining() > kChunkHeaderSize) {
    const auto field = tag_field(list.le32());
    const Bytes text = list.take(list.le32());
    if (field && !text.empty()) tags.offer_text(*field, KPIX_TEXT_LATIN1, text);
    // Texts of odd length are followed by a padding byte: 5 bytes of text take up 6.
    list.skip(text.size() % 2);
  }
}

// The visitor that walk_chunks() calls for each chunk header. A handler that returns kWalkOn
// without moving the file lets the walk descend into the list; go_to(end_) steps over the chunk
// instead. kWalkDone ends the walk with success, and an error code ends it with failure. The
// handlers rely on size_ and end_, which visit() sets before it calls them.
class HeaderParser {
 public:
  HeaderParser(kavid_handle& demuxer, FileReader& file) : demuxer_(demuxer), file_(file) {}

  int visit(kavid_chunk chunk) {
    size_ = chunk.size;
    end_ = saturating_add(file_.position(), size_);
    switch (chunk.id) {
      // The count covers the whole walk, not a run of zeros: ten such headers are passed over and
      // the eleventh ends the walk.
      case 0: return ++zero_headers_ > kMaxZeroHeaders ? kWalkDone : kWalkOn;
      case fourcc_le("RIFF"): return riff();
      case fourcc_le("hdrl"): return kWalkOn;
      case fourcc_le("avih"): return avih();
      case fourcc_le("strl"): return strl();
      case fourcc_le("strh"): return strh();
      case fourcc_le("strf"): return for_last_stream(&HeaderParser::strf);
      case fourcc_le("strd"): return for_last_stream(&HeaderParser::strd);
      case fourcc_le("strn"): return for_last_stream(&HeaderParser::strn);
      case fourcc_le("indx"): return for_last_stream(&HeaderParser::indx);
      case fourcc_le("INFO"): return info();
      case fourcc_le("movi"): return movi();
      case kIdx1: return idx1();
      default: return go_to(end_);
    }
  }

 private:
  int go_to(int64_t position) {
    file_.seek(position);
    return kWalkOn;
  }

  bool load(Array<uint8_t>& payload) { return file_.load(payload, size_) == FileReader::Load::kOk; }

  // An unknown RIFF type ends the walk without an error, so what earlier chunks supplied is kept.
  // It is then up to parse_header() whether that included a movi list.
  int riff() {
    uint32_t type;
    if (!file_.read(&type, sizeof type)) return fail(" cannot read file type");
    if (type == fourcc_le("AVI ") || type == fourcc_le("AVIX")) return kWalkOn;
    const bool menu = type == fourcc_le("MENU");
    log_line(Log::kDebug, kLogTag, " %s, stop parsing",
             menu ? "DivX Media Format extension not supported" : "unknown avi extension");
    return kWalkDone;
  }

  int avih() {
    if (size_ == 0) return kWalkOn;
    // A second main header ends the walk, again without an error. Empty ones have already returned
    // and do not count.
    if (std::exchange(main_header_met_, true)) return kWalkDone;
    if (!file_.read(&demuxer_.main, sizeof demuxer_.main)) return fail("[parser_avih] cannot read AVIH");
    if (demuxer_.main.streams == 0) {
      log_line(Log::kDebug, kLogTag, "[parser_avih]  WARNING: Number of streams is zero!");
    }
    // The whole record is read even if the chunk is shorter. With a size of 40 the file already
    // stands 16 bytes behind the chunk's end, and must not go back.
    return go_to(std::max(end_, file_.position()));
  }

  int strl() {
    // With the slots full the whole list is skipped, so its "strf" and the rest cannot reach the
    // last stream.
    if (demuxer_.stream_count == KAVID_MAX_STREAMS) return go_to(end_);
    stream_list_end_ = end_;
    return kWalkOn;
  }

  int strh() {
    if (demuxer_.stream_count == KAVID_MAX_STREAMS) return KAVID_ERR_FAIL;
    StreamHeader header;
    // A longer chunk is accepted, and its surplus is skipped by the seek to end_.
    if (size_ < sizeof header) {
      log_line(Log::kError, kLogTag, "avi header broken: size of strh chunk is invalid: %d!",
               static_cast<int>(size_));
      return KAVID_ERR_FAIL;
    }
    if (!file_.read(&header, sizeof header)) return fail("cannot read STRH");
    // Rounds up to an even size: 4097 becomes 4098.
    header.buffer_size += header.buffer_size % 2;
    const int kind = kind_of(header.type);
    // A stream of another type still gets a slot after the message, so stream numbers keep
    // matching the digits in the chunk ids.
    if (kind == KAVID_STREAM_OTHER) {
      log_line(Log::kError, kLogTag, "shouldn't get here!");
    } else if (demuxer_.count_of(kind) == kMaxStreamsOfAKind) {
      // The seventeenth stream of a kind is dropped together with the rest of its list. That needs
      // a list that encloses this chunk: with none met, stream_list_end_ is 0 and the parse fails.
      return stream_list_end_ < end_ ? KAVID_ERR_FAIL : go_to(stream_list_end_);
    }
    return add_stream(demuxer_, kind, header) ? go_to(end_) : fail("kcmn_malloc() failed");
  }

  // These chunks describe the stream of the latest "strh", so one that comes before the first
  // stream is an error. Empty chunks are passed over, and the file is put behind the chunk whether
  // or not the reader consumed it.
  int for_last_stream(bool (HeaderParser::*read)(kavids_handle&)) {
    if (demuxer_.streams().empty()) return KAVID_ERR_FAIL;
    return size_ == 0 || (this->*read)(*demuxer_.streams().back()) ? go_to(end_) : KAVID_ERR_FAIL;
  }

  bool strf(kavids_handle& stream) {
    // The first "strf" counts; a repeated one is skipped rather than loaded over it.
    if (!stream.format.empty()) return true;
    if (!load(stream.format)) return false;
    if (stream.kind == KAVID_STREAM_AUDIO) {
      take_wave_format(record_of<WaveFormat>(stream.format), stream.header);
    }
    // The compression field ends at byte 20. In a shorter chunk it would read as zero, so the
    // handler from "strh" is kept.
    if (stream.kind == KAVID_STREAM_VIDEO && size_ >= sizeof(BitmapHeader)) {
      stream.header.handler = record_of<BitmapHeader>(stream.format).compression;
    }
    return true;
  }

  bool strd(kavids_handle& stream) {
    // Overrides the caller's choice. A movi list met later is then treated in full mode, and the
    // walk goes on behind it.
    demuxer_.index_mode = KAVID_INDEX_FULL;
    return !stream.protection.empty() || load(stream.protection);
  }

  bool strn(kavids_handle& stream) {
    Array<uint8_t> name;
    return stream.name.view().data || (load(name) && stream.name.assign(KPIX_TEXT_LATIN1, name));
  }

  bool indx(kavids_handle& stream) {
    // The reader stands at the payload, while this extent starts at the chunk's header. A later
    // "indx" of the same stream replaces an earlier one.
    stream.super_index = {file_.position() - kChunkHeaderSize, size_};
    return true;
  }

  int info() {
    // A later list is not loaded. The file stays at its first entry, and the walk goes on from
    // there.
    if (std::exchange(demuxer_.info_met, true)) return kWalkOn;
    Array<uint8_t> list;
    if (!load(list)) return fail("meta info read failed");
    read_tags(ByteReader(list), demuxer_.tags);
    return kWalkOn;
  }

  int movi() {
    const bool whole_file = demuxer_.index_mode == KAVID_INDEX_FULL;
    // A list that overruns the file is tolerated as long as some bytes are left.
    if (whole_file && end_ > file_.size()) {
      log_line(Log::kDebug, kLogTag, "warning! movi len not correct: %u!", size_);
      if (file_.remaining() == 0) return KAVID_ERR_FAIL;
    }
    // Clipped to the file: a size of 1000 with 600 bytes left gives a list of 600.
    const int64_t start = file_.position(), end = start + std::min<int64_t>(size_, file_.remaining());
    if (!demuxer_.movi.push_back({start, end})) return KAVID_ERR_FAIL;
    // In the other modes the first list ends the walk, so an index behind it has not been seen and
    // choose_index() has to guess its place.
    if (!whole_file) return kWalkDone;
    // Once only: a file of nothing but empty lists would flood the log.
    if (size_ == 0 && !std::exchange(empty_movi_met_, true)) {
      log_line(Log::kDebug, kLogTag, "warning! 'movi' chunk has wrong len: %d", 0);
    }
    return go_to(end);
  }

  int idx1() {
    // The flag is set even if the index turns out to be cut short, which keeps choose_index() from
    // guessing at one.
    if (std::exchange(demuxer_.idx1_met, true)) return go_to(end_);
    if (end_ > file_.size()) {
      log_line(Log::kDebug, kLogTag, "warning! not sufficient index table!");
    } else {
      demuxer_.idx1 = {file_.position(), size_};
      if (size_ == 0) log_line(Log::kDebug, kLogTag, "warning! idx1 chunk has wrong len: %d", 0);
    }
    return go_to(end_);
  }

  kavid_handle& demuxer_;
  FileReader& file_;
  uint32_t size_ = 0;  // of the current chunk
  int64_t end_ = 0;
  int64_t stream_list_end_ = 0;
  int zero_headers_ = 0;
  bool main_header_met_ = false;
  bool empty_movi_met_ = false;
};

// Settles which index the file offers. Super indexes come first, but only if no stream lacks one;
// otherwise "idx1" is considered. The movi list must not be empty, as parse_header() has made
// sure.
void choose_index(kavid_handle& demuxer, FileReader& file) {
  const bool full = demuxer.index_mode == KAVID_INDEX_FULL;
  demuxer.opendml = true;
  for (const auto& stream : demuxer.streams()) {
    Extent& index = stream->super_index;
    // One stream whose super index fails the check is enough to clear opendml for the whole file.
    if (index.size != 0 && !is_super_index(file, index.position, full)) index = {};
    demuxer.opendml &= index.size != 0;
  }
  if (demuxer.opendml || demuxer.index_mode == KAVID_INDEX_NONE) return;

  // The guess is an "idx1" chunk directly behind the last list. The extent describes entries, so
  // it starts past the chunk's header and runs to the end of the file.
  const int64_t behind_movi = demuxer.movi.back().end + kChunkHeaderSize;
  if (!demuxer.idx1_met && behind_movi < file.size()) {
    demuxer.idx1 = {behind_movi, saturate<uint32_t>(file.size() - behind_movi)};
  }
  // Outside full mode the guess stays unchecked here; the idx1 strategy looks for the chunk when a
  // seek needs it.
  if (!full || demuxer.idx1.size == 0) return;
  if (is_idx1(file, demuxer.idx1)) {
    demuxer.absolute_offsets = has_absolute_offsets(file, demuxer.idx1, demuxer.movi[0]);
  } else {
    demuxer.idx1 = {};
  }
}

bool set_up_stream(kavids_handle& stream) {
  const StreamHeader& header = stream.header;
  // The tens digit goes into the low byte, which comes first in the file: stream 12 gives 0x3231,
  // the bytes "12".
  const auto digits = static_cast<uint16_t>(('0' + stream.number / 10) | ('0' + stream.number % 10) << 8);
  if (stream.kind == KAVID_STREAM_VIDEO) stream.ids = {{frame_id(digits, "dc"), frame_id(digits, "db")}, 2};
  if (stream.kind == KAVID_STREAM_AUDIO) stream.ids = {{frame_id(digits, "wb")}, 1};
  // The product is formed in 64 bits. A scale of 1, a rate of 25 and a length of 250 make ten
  // seconds.
  stream.duration = mul_div(uint64_t{header.scale} * header.length, KPIX_TIME_PER_SECOND, header.rate);
  return kavid_frmtime_ctor(&stream.clock, &stream) == KPIX_PARSER_OK;
}

bool is_protected(const kavids_handle& stream) {
  static constexpr uint32_t kDivx[] = {fourcc_le("DX50"), fourcc_le("dx50"), fourcc_le("DX51"),
                                       fourcc_le("dx51"), fourcc_le("DIV3"), fourcc_le("div3"),
                                       fourcc_le("div4"), fourcc_le("div5"), fourcc_le("div6"),
                                       fourcc_le("divx"), fourcc_le("DIVX")};
  return stream.kind == KAVID_STREAM_VIDEO && !stream.protection.empty() &&
         kavid_array_find(stream.header.handler, kDivx, std::ssize(kDivx)) >= 0;
}

// Adds the stream that carries the protection data of `video`. It borrows the video's header,
// number digits, duration and clock, so the video must have been through set_up_stream(). One such
// stream is allowed per file.
int add_drm_stream(kavid_handle& demuxer, const kavids_handle& video) {
  if (const int count = demuxer.count_of(KAVID_STREAM_DRM); count > 0) {
    log_line(Log::kError, kLogTag, "too many drm streams %d", count);
    return KAVID_ERR_UNSUPPORTED;
  }
  if (demuxer.stream_count == KAVID_MAX_STREAMS) {
    log_line(Log::kError, kLogTag, "too many streams %d", demuxer.stream_count);
    return KAVID_ERR_UNSUPPORTED;
  }
  kavids_handle* drm = add_stream(demuxer, KAVID_STREAM_DRM, video.header);
  if (!drm) {
    log_line(Log::kError, kLogTag, "mem alloc failed");
    return fail("create divx drm strm failed", KAVID_ERR_STATE);
  }
  drm->header.type = fourcc_le("drms");
  drm->header.handler = fourcc_le("divx");
  drm->ids = {{frame_id(digits_of(video.ids.id[0]), "dd")}, 1};
  // The pointer stays good while streams are added, since a slot owns its stream by pointer.
  drm->protected_video = &video;
  drm->duration = video.duration;
  kavid_frmtime_cpy_ctor(&drm->clock, &video.clock);
  return KPIX_PARSER_OK;
}

}  // namespace

int parse_header(kavid_handle& demuxer, FileReader& file) {
  if (file.size() == 0) return KAVID_ERR_FAIL;
  HeaderParser parser(demuxer, file);
  // Running out of chunks is not enough: a handler must have ended the walk with kWalkDone, or the
  // result is a format error.
  if (walk_chunks(file, [&](kavid_chunk chunk) { return parser.visit(chunk); }) != kWalkDone) {
    return fail("avi header parsing failed", KAVID_ERR_FORMAT);
  }
  if (demuxer.movi.empty()) return fail("no 'movi' chunk (frame data) found", KAVID_ERR_FORMAT);
  choose_index(demuxer, file);

  // This pass has to finish before the next, which copies ids, durations and clocks from the video
  // streams.
  for (const auto& stream : demuxer.streams()) {
    if (!set_up_stream(*stream)) return KAVID_ERR_STATE;
  }
  // streams() is evaluated once, before the loop, so a DRM stream appended meanwhile is not
  // visited.
  for (const auto& stream : demuxer.streams()) {
    if (!is_protected(*stream)) continue;
    if (const int result = add_drm_stream(demuxer, *stream); result != KPIX_PARSER_OK) return result;
  }
  return KPIX_PARSER_OK;
}

}  // namespace kpix::avi
