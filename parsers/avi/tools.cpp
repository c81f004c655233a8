// The chunk walk and the index strategies, for callers with files of their own.
#include "parsers/avi/demuxer.hpp"
#include "parsers/support/kblock_list.h"
#include "platform/log.hpp"

using namespace kpix;
using namespace kpix::avi;

namespace {

// Walks the chunks of a caller's file through a table of handlers, and wraps the C++ index
// strategies in the C struct `kavid_indx`. The file belongs to the caller, so a reader borrows it
// for a while and move_file then puts it where the caller or a handler goes on. The constructors
// go through construct, which stores a Strategy in `state` and sets the function pointers. Those
// functions fetch the strategy again with strategy_of, let it choose a key or chunk, and pass the
// answer to land or deliver. destroy takes the strategy out before the base is torn down.
int move_file(const kcmn_fal_ops* ops, void* file, int64_t position) {
  return ops->setpos(file, &position) == 0 ? int{KPIX_PARSER_OK} : KAVID_ERR_FAIL;
}

// Compares instead of subtracting, since an unsigned difference goes wrong as an int: 0xC0000000
// against 0 would come out negative. The ids order as unsigned numbers, and the table's rows have
// to follow that order for the search.
int grammar_compare(const void* key, const void* row, void*) {
  const uint32_t id = load_le<uint32_t>(key), other = static_cast<const kavid_chunk_handler*>(row)->id;
  return (id > other) - (id < other);
}

// Chunks without a row are skipped by their size. A handler's answer other than kWalkOn ends the
// walk and is returned as it is; with `first_only` the first chunk that has a row ends it,
// whatever its handler answers.
int walk_table(const kcmn_fal_ops* ops, void* file, const kavid_chunk_handler* table, int rows,
               void* container, bool first_only) {
  FileReader reader;
  if (!reader.borrow(*ops, file)) return KAVID_ERR_FAIL;
  std::optional<int> handled;
  const int result = walk_chunks(reader, [&](kavid_chunk chunk) -> int {
    const auto* row = static_cast<const kavid_chunk_handler*>(
        kavid_bsearch(table, rows, sizeof *table, &chunk.id, grammar_compare, nullptr));
    if (!row) {
      reader.skip(chunk.size);
      return kWalkOn;
    }
    // The handler works on the raw file, so the reader gives it up first and the file is set to
    // the position the reader had reached.
    reader.close();
    if (move_file(ops, file, reader.position()) != 0) return KAVID_ERR_FAIL;
    const int answer = row->handler(ops, file, container, &chunk);
    if (first_only || answer != kWalkOn) {
      // Kept apart from the walk's own result, which would otherwise hide the handler's answer
      // behind kWalkDone.
      handled = answer;
      return kWalkDone;
    }
    // Borrowing again goes on from where the handler left the file, so a handler must leave it at
    // a place where the next chunk can be read.
    return reader.borrow(*ops, file) ? kWalkOn : KAVID_ERR_FAIL;
  });
  return handled.value_or(result);
}

// For a base that is partly built: a file already opened is closed again, and the struct ends up
// zeroed.
int fail_base(kavid_indx* indx, const kcmn_fal_ops* ops, const char* call) {
  log_line(Log::kError, kDemuxerLogTag, "%s() failed", call);
  kavid_indx_base_dtor(indx, ops);
  return KAVID_ERR_FAIL;
}

// Valid between a successful construct and destroy. A state block from kavid_indx_base_ctor is no
// Strategy and must not come here.
Strategy& strategy_of(kavid_indx* indx) { return *static_cast<Strategy*>(indx->state); }

// Without a key the strategy, `landed` and the file stay as they were.
int land(kavid_indx* indx, const kcmn_fal_ops* ops, void* file, const std::optional<Key>& key,
         kpix_time* landed) {
  if (!key) return KAVID_ERR_FAIL;
  strategy_of(indx).land(*key);
  set_optional(landed, key->time);
  return move_file(ops, file, key->position);
}

// Without a chunk neither `chunk` nor the file changes. Otherwise the file ends up at the payload,
// ready for the caller to read found->size bytes.
int deliver(const kcmn_fal_ops* ops, void* file, const std::optional<Chunk>& found, kavid_chunk* chunk) {
  if (!found) return KAVID_ERR_FAIL;
  *chunk = {found->id, found->size};
  return move_file(ops, file, found->payload());
}

int start(kavid_indx* indx, const kcmn_fal_ops* ops, void* file, const kavid_movi*) {
  return strategy_of(indx).start() ? move_file(ops, file, strategy_of(indx).position()) : KAVID_ERR_FAIL;
}

int seek(kavid_indx* indx, const kcmn_fal_ops* ops, void* file, const kavid_frmtime*, const kavid_strm_ids*,
         const kavid_movi*, const kpix_time* target, kpix_time* landed) {
  const auto key = strategy_of(indx).find(*target);
  // No key means "unsupported" where there is no index at all, but a plain failure where an index
  // was searched.
  return !key && indx->kind == KAVID_INDX_NONE ? KAVID_ERR_UNSUPPORTED : land(indx, ops, file, key, landed);
}

int keyfrm_next(kavid_indx* indx, const kcmn_fal_ops* ops, void* file, const kavid_frmtime*,
                const kavid_strm_ids*, const kavid_movi*, const kpix_time* target, kpix_time* landed) {
  const auto before = strategy_of(indx).find(*target);
  // An empty `before` is handed on as it is, so land answers the failure for both searches.
  return land(indx, ops, file, before ? strategy_of(indx).find_next(*before, *target) : before, landed);
}

int keyfrm_prev(kavid_indx* indx, const kcmn_fal_ops* ops, void* file, const kavid_frmtime* clock,
                const kavid_strm_ids*, const kavid_movi*, const kpix_time* target, kpix_time* landed) {
  // A target at or past the end counts as the last instant before it: with an end of 1000, 5000
  // becomes 999. Unlike its neighbours, this function reads `clock`, which must not be null.
  const kpix_time time = std::min(*target, saturating_add(clock->end, -1));
  return land(indx, ops, file, strategy_of(indx).find_previous(time), landed);
}

int next(kavid_indx* indx, const kcmn_fal_ops* ops, void* file, const kavid_strm_ids*, const kavid_movi*,
         kavid_chunk* chunk) {
  return deliver(ops, file, strategy_of(indx).next(), chunk);
}

int duration(kavid_indx* indx, kpix_time* time, kavids_handle*, kavid_handle*) {
  *time = strategy_of(indx).duration();
  return KPIX_PARSER_OK;
}

int dump(kavid_indx* indx, void* buffer, int* size, int capacity) {
  if (write_dump(buffer, size, capacity, [=](Dump& out) { strategy_of(indx).dump(out); }) == KPIX_PARSER_OK) {
    return KPIX_PARSER_OK;
  }
  // The fixed name fits because construct installs this function for make_idx1 alone.
  strategy_of(indx).log(Log::kError, "idx1_dump() failed");
  return KAVID_ERR_FAIL;
}

void destroy(kavid_indx* indx, const kcmn_fal_ops* ops) {
  // kavid_indx_base_dtor frees `state` as an aligned block, which a Strategy is not. Exchanging
  // the pointer for null keeps it away from there, and the owner deletes the strategy when this
  // function returns.
  const Owner<Strategy> strategy(static_cast<Strategy*>(std::exchange(indx->state, nullptr)));
  kavid_indx_base_dtor(indx, ops);
}

Owner<Strategy> make_no_index(kavids_handle& stream, IndexUse) { return make_owner<NoIndex>(stream); }

int construct(kavid_indx* indx, kavids_handle* stream, MakeStrategy* make, IndexUse use) {
  if (!handle_cast<kavids_handle>(stream) || !stream->is_open()) return KAVID_ERR_FAIL;
  auto strategy = make(*stream, use);
  // The null `ops` is never used: with no file of its own and a state size of 0, the base
  // constructor skips both steps that need it. It also zeroes the struct, so it has to run before
  // the fields below are set.
  if (!strategy || kavid_indx_base_ctor(indx, nullptr, false, 0, &stream->demuxer) != 0) {
    return KAVID_ERR_FAIL;
  }
  const bool indexed = strategy->kind() != KAVID_INDX_NONE;
  indx->kind = strategy->kind();
  indx->start = start;
  indx->seek = seek;
  indx->next = indexed ? next : kavid_noidx_next_frame;
  indx->duration = duration;
  indx->dtor = destroy;
  indx->dump = make == make_idx1 ? dump : nullptr;
  // A null pointer marks an operation that this strategy does not offer, so callers have to test
  // it first.
  indx->keyfrm_next = indexed ? keyfrm_next : nullptr;
  indx->keyfrm_prev = strategy->finds_previous() ? keyfrm_prev : nullptr;
  indx->state = strategy.release();
  return KPIX_PARSER_OK;
}

}  // namespace

int kavid_riff_parse(const kcmn_fal_ops* ops, void* file, const kavid_chunk_handler* table, int rows,
                     void* container) {
  return walk_table(ops, file, table, rows, container, false);
}

int kavids_riff_parse_avix(const kcmn_fal_ops* ops, void* file, const kavid_chunk_handler* table, int rows,
                           void* container) {
  return walk_table(ops, file, table, rows, container, true);
}

int kavid_header_parse(kavid_handle* demuxer, void* file) {
  if (!handle_cast<kavid_handle>(demuxer)) return KAVID_ERR_ARGUMENT;
  // Copied out because clear() destroys the handle, and the reader works through this copy
  // meanwhile. The borrow comes before the first clear(), so a file that cannot be borrowed leaves
  // the handle's old content alone.
  const kcmn_fal_ops ops = demuxer->ops;
  const int index_mode = demuxer->index_mode;
  const auto clear = [&] {
    std::destroy_at(demuxer);
    std::construct_at(demuxer)->ops = ops;
    demuxer->index_mode = index_mode;
  };
  FileReader reader;
  if (!reader.borrow(ops, file)) return KAVID_ERR_FAIL;
  clear();
  const int result = parse_header(*demuxer, reader);
  if (result == KPIX_PARSER_OK) {
    describe(*demuxer);
  } else {
    // A header that fails halfway leaves no partial content, just `ops` and the index mode.
    clear();
  }
  return result;
}

int kavid_first_frame_fpos(const kcmn_fal_ops* ops, void* file, int64_t* pos, const int64_t* end,
                           kavid_chunk* chunk) {
  FileReader reader;
  if (!reader.borrow(*ops, file)) {
    log_line(Log::kError, kDemuxerLogTag, "fgetpos() failed");
    return KAVID_ERR_FAIL;
  }
  // A null `end` sets no limit. `pos` is written when a frame is found and otherwise keeps its
  // value.
  const auto found = find_first_frame(reader, reader.position(), end ? *end : INT64_MAX);
  reader.close();
  if (found) *pos = found->position;
  return deliver(ops, file, found, chunk);
}

int kavi_check_file_read(const kcmn_fal_ops* ops, void* file, int64_t size) {
  FileReader reader;
  if (size < 0 || !reader.borrow(*ops, file)) return KAVID_ERR_FAIL;
  if (size > 0) {
    // A skip alone does not prove that the bytes exist, so the last one is really read: for a size
    // of 10, nine are skipped and the tenth is read.
    reader.skip(size - 1);
    reader.u8();
  }
  if (reader.close() && reader.ok()) return KPIX_PARSER_OK;
  log_line(Log::kError, "kavid_util", "kavi_check_file_read error");
  return KAVID_ERR_FAIL;
}

int kavid_indx_base_ctor(kavid_indx* indx, const kcmn_fal_ops* ops, int own_file, int state_size,
                         kavid_handle* demuxer) {
  *indx = {};
  // `movi` must hold a part, as its first and last are read below. The struct is already zeroed
  // here, so kavid_indx_base_dtor can follow a failure.
  if (!handle_cast<kavid_handle>(demuxer) || demuxer->movi.empty()) return KAVID_ERR_FAIL;
  if (own_file && !(indx->file = ops->open(ops, kIndexFileMode))) return fail_base(indx, ops, "fopen");
  AlignedBlock<uint8_t> state;
  if (state_size != 0 && !state.allocate(state_size)) return fail_base(indx, ops, "kcmn_malloc");
  indx->state = state.release();
  // The range spans all parts and the gaps between them: parts at 100 to 200 and 300 to 400 give
  // 100 to 400.
  indx->movi_start = demuxer->movi[0].start;
  indx->movi_end = demuxer->movi.back().end;
  return KPIX_PARSER_OK;
}

void kavid_indx_base_dtor(kavid_indx* indx, const kcmn_fal_ops* ops) {
  kcmn_mfree_align32(indx->state);
  if (indx->file) ops->close(indx->file);
  *indx = {};
}

int kavid_idx1_ctor(kavid_indx* indx, kavids_handle* stream) {
  return construct(indx, stream, make_idx1, IndexUse::kFull);
}

int kavid_idx1seekonly_ctor(kavid_indx* indx, kavids_handle* stream) {
  return construct(indx, stream, make_idx1, IndexUse::kSeekOnly);
}

int kavid_odml_ctor(kavid_indx* indx, kavids_handle* stream) {
  return construct(indx, stream, make_opendml, IndexUse::kFull);
}

int kavid_odmlseekonly_ctor(kavid_indx* indx, kavids_handle* stream) {
  return construct(indx, stream, make_opendml, IndexUse::kSeekOnly);
}

int kavid_noidx_ctor(kavid_indx* indx, kavids_handle* stream) {
  return construct(indx, stream, make_no_index, IndexUse::kSeekOnly);
}

int kavid_noidx_next_frame(kavid_indx* indx, const kcmn_fal_ops* ops, void* file, const kavid_strm_ids*,
                           const kavid_movi*, kavid_chunk* chunk) {
  // The kind is what permits the cast to NoIndex below, so any other strategy has to leave here,
  // through its scan().
  if (indx->kind != KAVID_INDX_NONE) return deliver(ops, file, strategy_of(indx).scan(), chunk);
  auto& scan = static_cast<NoIndex&>(strategy_of(indx));
  const auto found = scan.next();
  // Asked after next(), since it concerns the frame just found; without a frame the flag is false.
  indx->key_met = found && scan.is_key_frame();
  return deliver(ops, file, found, chunk);
}
