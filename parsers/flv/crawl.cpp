// Walks from tag to tag, each put together from a step, a check, a position and a save operation.
#include "parsers/flv/demuxer.hpp"

namespace kpix::flv {
namespace {

// Counts tags of the walk's own type only; run() lets tags of other types pass without counting
// them.
constexpr int kMaxStreamTags = 30720;

// start_walk() copies the four operations into a crawl. run() then alternates check and step, and
// each step calls save before it moves, because reading a neighbour overwrites the current tag.
// The position operation runs check again and accepts only KFLVD_CHECK_FOUND, so it belongs after
// the walk has ended.
struct Walk {
  kflvd_crawl_op *step, *check, *position, *save;
};

// The answer is the current tag. With key frames at 0, 2000 and 4000 and a target of 3000, a walk
// from 0 stops on 4000.
constexpr Walk kToNextKeyFrame = {kflvd_crawl_next_forw, kflvd_crawl_check_vid_forw_kf,
                                  kflvd_crawl_setpos_tag, kflvd_crawl_save_vid};
// The answer is the saved tag, not the current one. With key frames at 0, 2000 and 4000 and a
// target of 3000, the walk stops on the first video tag at 3000 or later, and by then the last key
// frame saved is 2000.
constexpr Walk kPastKeyFrame = {kflvd_crawl_next_forw, kflvd_crawl_check_vid_forw, kflvd_crawl_setpos_prevtag,
                                kflvd_crawl_save_vid};
// The answer is the current tag: the first key frame met on the way back whose time is not above
// the target.
constexpr Walk kBackToKeyFrame = {kflvd_crawl_next_backw, kflvd_crawl_check_vid_backw, kflvd_crawl_setpos_tag,
                                  kflvd_crawl_save_vid};
// Mirrors kPastKeyFrame. Going back from 5000 to a target of 3000, the key frame at 4000 is saved
// as the walk leaves it, and the first video tag at 3000 or earlier ends the walk with 4000 as the
// answer.
constexpr Walk kBackPastKeyFrame = {kflvd_crawl_next_backw, kflvd_crawl_check_vid_backw_next,
                                    kflvd_crawl_setpos_prevtag, kflvd_crawl_save_vid};
constexpr Walk kPastAudio = {kflvd_crawl_next_forw, kflvd_crawl_check_aud_forw, kflvd_crawl_setpos_prevtag,
                             kflvd_crawl_save_aud};
constexpr Walk kBackToAudio = {kflvd_crawl_next_backw, kflvd_crawl_check_aud_backw, kflvd_crawl_setpos_tag,
                               kflvd_crawl_save_aud};

// Fields not named here become zero, so at_end and has_saved start clear. The crawl borrows the
// stream and its ops, which must outlive it.
void start_walk(kflvd_crawl& crawl, const Walk& walk, const kflvd_tag& start, kflvds_handle& stream) {
  crawl = {.ops = &stream.ops,
           .file = stream.file.file(),
           .type = stream.slot.type,
           .current = start,
           .step = walk.step,
           .check = walk.check,
           .position = walk.position,
           .save = walk.save,
           .data_start = stream.slot.data_start,
           .data_end = stream.slot.data_end,
           .stream = &stream};
}

// The crawl is cleared before the start tag is read, so `start` must not refer to a tag inside
// that same crawl. An invalid stream leaves a crawl without operations, which must not be run.
int start_search(kflvd_crawl& crawl, const Walk& video, const Walk& audio, const kflvd_tag& start,
                 kpix_time target, kflvds_handle* stream) {
  crawl = {};
  if (!handle_cast<kflvds_handle>(stream)) return KFLVD_ERR_FAIL;
  start_walk(crawl, stream->is_video() ? video : audio, start, *stream);
  // Gives the walks that answer with the saved tag something to return when they end before any
  // save. has_saved stays 0, so a start that was merely preset can be told from a tag saved on the
  // way.
  crawl.saved = start;
  crawl.target = target;
  return 0;
}

// A crawl with a stream moves that stream's own reader, so the stream's file position changes with
// every step. One without a stream works on the bare file through a reader made for the call.
int on_file(kflvd_crawl& crawl, int (*work)(kflvd_crawl&, FileReader&)) {
  if (crawl.stream) return work(crawl, crawl.stream->file);
  return with_reader(crawl.ops, crawl.file, KFLVD_ERR_FAIL,
                     [&](FileReader& file) { return work(crawl, file); });
}

// The current tag is left as it was, so after the end it is still the last tag that was read. The
// checks look at at_end and decide whether that counts as a result.
int reach_end(kflvd_crawl& crawl) {
  crawl.at_end = 1;
  return KPIX_PARSER_END;
}

// In an audio walk every tag counts as a key frame, which lets the key-frame operations serve both
// kinds of stream. An unreadable video tag is an error only if its data lies wholly within the
// range; one that runs past data_end is accepted as no key frame.
int read_key_flag(kflvd_crawl& crawl, FileReader& file) {
  kflvd_tag& tag = crawl.current;
  const VideoFrame frame = crawl.type == KFLVD_TAG_VIDEO ? video_frame_of(file, tag) : VideoFrame::kKey;
  tag.key = frame == VideoFrame::kKey;
  const bool is_cut = position_after(tag) - kTagTrailerSize > crawl.data_end;
  return frame == VideoFrame::kUnreadable && !is_cut ? KFLVD_ERR_FAIL : 0;
}

// A file that was cut inside a tag's header ends before that tag.
int read_next_header(kflvd_crawl& crawl, FileReader& file) {
  const int64_t position = position_after(crawl.current);
  // The header must fit completely. With 11 header bytes, a tag at 990 in data ending at 1000
  // would need 1001, so the walk ends there.
  if (saturating_add(position, kTagHeaderSize) > crawl.data_end) return reach_end(crawl);
  return read_tag(file, position, crawl.current) ? 0 : KFLVD_ERR_FAIL;
}

int read_next(kflvd_crawl& crawl, FileReader& file) {
  const int result = read_next_header(crawl, file);
  return result != 0 ? result : read_key_flag(crawl, file);
}

int read_previous(kflvd_crawl& crawl, FileReader& file) {
  // A tag at data_start has no trailer within the range before it, so it is the first one.
  if (crawl.current.position < crawl.data_start + kTagTrailerSize) return reach_end(crawl);
  const int64_t trailer = crawl.current.position - kTagTrailerSize;
  // Buffering from further back lets one read serve several steps.
  const auto lead = static_cast<size_t>(trailer) % (FileReader::kBlockSize / 2);
  // The read begins at a multiple of half a block. If half a block were 1000 bytes, a trailer at
  // 2345 would give a lead of 345 and a seek to 2000, as would the next trailer back at 2100.
  file.seek(trailer - static_cast<int64_t>(lead));
  ByteReader size = ByteReader(file.peek(lead + kTagTrailerSize)).at(lead);
  crawl.previous_size = size.be32();
  if (!size.ok()) return KFLVD_ERR_FAIL;
  // The stored size covers the previous tag's header and data but not the trailer itself. A
  // trailer at 500 holding 111 puts that tag at 389.
  const int64_t position = trailer - crawl.previous_size;
  // A zero size or one that leads before data_start is taken as the beginning of the data, not as
  // an error.
  if (crawl.previous_size == 0 || position < crawl.data_start) return reach_end(crawl);
  return read_tag(file, position, crawl.current) ? read_key_flag(crawl, file) : KFLVD_ERR_FAIL;
}

bool on_stream_tag(const kflvd_crawl& crawl) { return crawl.current.type == crawl.type; }
bool on_key_frame(const kflvd_crawl& crawl) { return on_stream_tag(crawl) && crawl.current.key; }
// The current tag need not be a key frame itself; it only shows that the walk has reached the
// target's side. has_saved is needed because start_search() presets `saved` with the start tag.
bool passed_key_frame(const kflvd_crawl& crawl) {
  return on_stream_tag(crawl) && crawl.has_saved && crawl.saved.key;
}

// The end wins over any candidate and gives STOP, so a forward walk that runs out of data has no
// current tag to offer. A time equal to the target is accepted.
int check_forward(const kflvd_crawl& crawl, bool candidate) {
  if (crawl.at_end) return KFLVD_CHECK_STOP;
  return candidate && crawl.current.time >= crawl.target ? KFLVD_CHECK_FOUND : KFLVD_CHECK_GO_ON;
}

// Unlike the forward check, the end counts as found: the earliest tag reached then serves. Callers
// that need a real match must look at at_end as well.
int check_backward(const kflvd_crawl& crawl, bool candidate) {
  const bool found = crawl.at_end || (candidate && crawl.current.time <= crawl.target);
  return found ? KFLVD_CHECK_FOUND : KFLVD_CHECK_GO_ON;
}

// With a stream, `pending` makes the next frame read fetch the tag at this position anew instead
// of expecting the file to stand at a tag's data.
int land_on(kflvd_crawl& crawl, const kflvd_tag& tag) {
  if (crawl.stream) {
    crawl.stream->file.seek(tag.position);
    crawl.stream->pending = true;
  } else if (crawl.ops->setpos(crawl.file, &tag.position) != 0) {
    return KFLVD_ERR_FAIL;
  }
  crawl.result = tag.time;
  return 0;
}

// Steps until the check ends the walk or a stream tag lies later than `horizon`. False when a read fails or
// the walk grows too long.
bool run(kflvd_crawl& crawl, kpix_time horizon = INT64_MAX) {
  // The check comes before the first step, so a start tag that already fits is the answer without
  // any reading.
  for (int count = 0; crawl.check(&crawl) == KFLVD_CHECK_GO_ON;) {
    // Leaving here also returns true, so success alone does not mean that something was found.
    if (on_stream_tag(crawl) && crawl.current.time > horizon) break;
    const int result = crawl.step(&crawl);
    // A positive result, such as the end of the data, is no failure; the next check deals with it.
    if (result < 0 || (result == 0 && on_stream_tag(crawl) && ++count > kMaxStreamTags)) return false;
  }
  return true;
}

std::optional<kflvd_tag> key_frame_at_or_after(kflvds_handle& stream, const kflvd_tag& start,
                                               kpix_time target) {
  kflvd_crawl crawl;
  kflvd_crawl_init_reverse_forw(&crawl, &start, &target, &stream);
  // The end gives STOP, which run() reports as success, hence the separate test of at_end.
  return run(crawl) && !crawl.at_end ? std::optional(crawl.current) : std::nullopt;
}

// The key frame lies between the start and the target, or else before the start, or else there is none so
// early and the first one serves.
std::optional<kflvd_tag> key_frame_at_or_before(kflvds_handle& stream, const kflvd_tag& start,
                                                kpix_time target) {
  kflvd_crawl crawl;
  // The added 1 lets a key frame exactly at the target count. For a target of 4000 the walk looks
  // for a tag at 4001 or later, so a key frame at 4000 is passed and saved.
  start_search(crawl, kPastKeyFrame, kPastAudio, start, saturating_add(target, 1), &stream);
  // Once a video tag lies beyond the target and no key frame has been saved, going on could only
  // find key frames that are too late.
  if (!run(crawl, target)) return std::nullopt;
  // This also holds when the data ended before the target, because a step saves the current key
  // frame before it tries to read on.
  if (crawl.has_saved) return crawl.saved;
  kflvd_crawl_init_reverse(&crawl, &start, &target, &stream);
  if (!run(crawl)) return std::nullopt;
  if (!crawl.at_end) return crawl.current;
  // Nothing lies before the first tag, so the first key frame from time 0 on is taken even though
  // it is later than the target.
  if (start.position <= stream.slot.first_tag) return key_frame_at_or_after(stream, start, 0);
  // A wrong PreviousTagSize may have ended the way back early.
  kflvd_tag first;
  if (!read_tag(stream.file, stream.slot.first_tag, first)) return std::nullopt;
  // This recursion goes one level deep: the new start is the first tag, for which the test above
  // ends the search.
  return crawl_to_time(stream, first, target, KPIX_SEEK_AT_OR_BEFORE);
}

// With audio tags at 0, 23 and 46 and a target of 40, a walk from 0 stops on 46 and gives the
// saved 23. The mode matters only when a forward walk reaches the end of the data: KPIX_SEEK_NEXT
// then gives nothing, other modes the last audio tag saved.
std::optional<kflvd_tag> audio_frame_before(kflvds_handle& stream, const kflvd_tag& start, kpix_time target,
                                            int mode) {
  kflvd_crawl crawl;
  kflvd_crawl_init_seek(&crawl, &start, &target, &stream, mode);
  if (!run(crawl)) return std::nullopt;
  if (start.time >= target) return crawl.current;
  return crawl.at_end && mode == KPIX_SEEK_NEXT ? std::nullopt : std::optional(crawl.saved);
}

}  // namespace

std::optional<kflvd_tag> crawl_to_time(kflvds_handle& stream, kflvd_tag start, kpix_time target, int mode) {
  if (!stream.is_video()) return audio_frame_before(stream, start, target, mode);
  const VideoFrame frame = video_frame_of(stream.file, start);
  if (frame == VideoFrame::kUnreadable && position_after(start) <= stream.slot.data_end) return std::nullopt;
  // The first check sees the start tag before any step has read a key flag, so the flag must be
  // set here.
  start.key = frame == VideoFrame::kKey;
  return mode == KPIX_SEEK_NEXT ? key_frame_at_or_after(stream, start, target)
                                : key_frame_at_or_before(stream, start, target);
}

// Steps before it checks, unlike run(), so the start itself is never the answer. The end of the
// data and a failed read both give nothing.
std::optional<kflvd_tag> crawl_to_key_frame(kflvds_handle& stream, const kflvd_tag& start, bool forward) {
  kflvd_crawl crawl;
  kflvd_crawl_init_keyfrm(&crawl, &start, &stream, forward ? 1 : -1);
  while (crawl.step(&crawl) == 0) {
    if (crawl.check(&crawl) == KFLVD_CHECK_FOUND) return crawl.current;
  }
  return std::nullopt;
}

}  // namespace kpix::flv

using namespace kpix;
using namespace kpix::flv;

int kflvd_crawl_init_seek(kflvd_crawl* crawl, const kflvd_tag* start, const kpix_time* target,
                          kflvds_handle* stream, int mode) {
  const bool next = mode == KPIX_SEEK_NEXT;
  // A start exactly at the target counts as backward. The walk back to a key frame can then accept
  // the start at once, while a forward walk would go past it.
  const bool forward = start->time < *target;
  const Walk& to_next = forward ? kToNextKeyFrame : kBackPastKeyFrame;
  const Walk& to_previous = forward ? kPastKeyFrame : kBackToKeyFrame;
  const Walk& audio = forward ? kPastAudio : kBackToAudio;
  return start_search(*crawl, next ? to_next : to_previous, audio, *start, *target, stream);
}

int kflvd_crawl_init_reverse(kflvd_crawl* crawl, const kflvd_tag* start, const kpix_time* target,
                             kflvds_handle* stream) {
  return start_search(*crawl, kBackToKeyFrame, kBackToAudio, *start, *target, stream);
}

int kflvd_crawl_init_reverse_forw(kflvd_crawl* crawl, const kflvd_tag* start, const kpix_time* target,
                                  kflvds_handle* stream) {
  return start_search(*crawl, kToNextKeyFrame, kPastAudio, *start, *target, stream);
}

// Any direction other than 1 walks back. The stream must be a valid handle, as it is used
// directly.
int kflvd_crawl_init_keyfrm(kflvd_crawl* crawl, const kflvd_tag* start, kflvds_handle* stream,
                            int direction) {
  start_walk(*crawl, direction == 1 ? kToNextKeyFrame : kBackToKeyFrame, *start, *stream);
  // Replaces the timed check, since no target is set. kflvd_crawl_setpos_tag() calls whichever
  // check is installed, so it works with this one too.
  crawl->check = kflvd_crawl_check_keyfrm;
  return 0;
}

// Sets up a walk to the last tag of any type over a bare file. It reads headers only, with no look
// at the video data for key flags.
int kflvd_crawl_init_find_duration(kflvd_crawl* crawl, const kcmn_fal_ops* ops, void* file,
                                   const kflvd_tag* start, int64_t data_start, int64_t data_end) {
  *crawl = {.ops = ops,
            .file = file,
            .type = start->type,
            .current = *start,
            .step = kflvd_crawl_next_forw_any,
            .check = kflvd_crawl_check_any_forw,
            .position = kflvd_crawl_setpos_tag_any,
            .save = kflvd_crawl_save_any,
            .data_start = data_start,
            .data_end = data_end};
  return 0;
}

int kflvd_crawl_next_forw(kflvd_crawl* crawl) {
  return crawl->save(crawl) == 0 ? on_file(*crawl, read_next) : KFLVD_ERR_FAIL;
}

int kflvd_crawl_next_backw(kflvd_crawl* crawl) {
  return crawl->save(crawl) == 0 ? on_file(*crawl, read_previous) : KFLVD_ERR_FAIL;
}

int kflvd_crawl_next_forw_any(kflvd_crawl* crawl) {
  if (crawl->save(crawl) != 0) return KFLVD_ERR_FAIL;
  // If no further header fits, the current tag stays marked invalid, and
  // kflvd_crawl_setpos_tag_any() falls back on the tag just saved.
  crawl->current.valid = 0;
  return on_file(*crawl, read_next_header);
}

int kflvd_crawl_check_aud_forw(kflvd_crawl* crawl) { return check_forward(*crawl, on_stream_tag(*crawl)); }
int kflvd_crawl_check_aud_backw(kflvd_crawl* crawl) { return check_backward(*crawl, on_stream_tag(*crawl)); }
int kflvd_crawl_check_vid_forw_kf(kflvd_crawl* crawl) { return check_forward(*crawl, on_key_frame(*crawl)); }
int kflvd_crawl_check_vid_backw(kflvd_crawl* crawl) { return check_backward(*crawl, on_key_frame(*crawl)); }
int kflvd_crawl_check_vid_forw(kflvd_crawl* crawl) { return check_forward(*crawl, passed_key_frame(*crawl)); }
int kflvd_crawl_check_vid_backw_next(kflvd_crawl* crawl) {
  return check_backward(*crawl, passed_key_frame(*crawl));
}

int kflvd_crawl_check_keyfrm(kflvd_crawl* crawl) {
  return crawl->at_end ? KFLVD_CHECK_STOP : on_key_frame(*crawl) ? KFLVD_CHECK_FOUND : KFLVD_CHECK_GO_ON;
}

// With no candidate the backward check goes on until at_end and then reports FOUND, where the
// forward check would report STOP.
int kflvd_crawl_check_any_forw(kflvd_crawl* crawl) { return check_backward(*crawl, false); }

int kflvd_crawl_setpos_tag(kflvd_crawl* crawl) {
  return crawl->check(crawl) == KFLVD_CHECK_FOUND ? land_on(*crawl, crawl->current) : KFLVD_ERR_FAIL;
}

int kflvd_crawl_setpos_prevtag(kflvd_crawl* crawl) {
  return crawl->check(crawl) == KFLVD_CHECK_FOUND ? land_on(*crawl, crawl->saved) : KFLVD_ERR_FAIL;
}

int kflvd_crawl_setpos_tag_any(kflvd_crawl* crawl) {
  const kflvd_tag& tag = crawl->current.valid ? crawl->current : crawl->saved;
  return tag.valid ? land_on(*crawl, tag) : KFLVD_ERR_FAIL;
}

int kflvd_crawl_save_aud(kflvd_crawl* crawl) {
  return on_stream_tag(*crawl) ? kflvd_crawl_save_any(crawl) : 0;
}
// Saves key frames only, so `saved` holds the last key frame passed however many other tags follow
// it.
int kflvd_crawl_save_vid(kflvd_crawl* crawl) {
  return on_key_frame(*crawl) ? kflvd_crawl_save_any(crawl) : 0;
}

int kflvd_crawl_save_any(kflvd_crawl* crawl) {
  crawl->saved = crawl->current;
  crawl->has_saved = 1;
  return 0;
}
