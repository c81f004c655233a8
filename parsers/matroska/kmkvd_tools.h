// The steps of the Matroska demuxer, one by one. Unless told otherwise they answer 0 or -1. Those that take
// `ops` and `file` leave the file behind what they consumed.
#ifndef KMKVD_TOOLS_H_
#define KMKVD_TOOLS_H_

#include "kpix/kmkvd_records.h"

KPIX_BEGIN_DECLS

// EBML (RFC 8794) element headers and numbers at the file's position. The 32-bit forms refuse numbers of more
// than 4 bytes; `length` is told even then. An unknown size is the number that it spells.
KPIX_API int kmkvd_ebml_get_id_len64(const kcmn_fal_ops* ops, void* file, uint32_t* id, uint64_t* size);
KPIX_API int kmkvd_ebml_get_id_len32(const kcmn_fal_ops* ops, void* file, uint32_t* id, uint32_t* size);
KPIX_API int kmkvd_ebml_get_len64(const kcmn_fal_ops* ops, void* file, uint64_t* size);
KPIX_API int kmkvd_ebml_get_len32(const kcmn_fal_ops* ops, void* file, uint32_t* value);
KPIX_API int kmkvd_ebml_get_len32_rel(const kcmn_fal_ops* ops, void* file, uint32_t* value, int* length);
// The length of the header at `data`, or -1.
KPIX_API int kmkvd_ebml_get_id_len64_buff(const uint8_t* data, int available, uint32_t* id, uint64_t* size);
// The value of n big-endian bytes.
KPIX_API uint64_t kmkvd_b2v_u64(const uint8_t* data, int n);
KPIX_API uint32_t kmkvd_b2v_u32(const uint8_t* data, int n);
// The leading zeros of the low byte.
KPIX_API int kmkvd_get_clz(uint32_t byte);

// Reads those parts of the file's header that the handle does not hold yet.
KPIX_API int kmkvd_header_parse(kmkvd_handle* handle);

// Elements into a record that is cleared but for its data start and size. Whatever the result, the caller
// ends the blocks that the record then points to with free().
KPIX_API int parse_segmentinfo(const kcmn_fal_ops* ops, void* file, kmkvd_seginfo* info);
KPIX_API int parse_track_entry(const kcmn_fal_ops* ops, void* file, kmkvd_track* track);
KPIX_API int parse_video(const kcmn_fal_ops* ops, void* file, kmkvd_video* video);
KPIX_API int parse_audio(const kcmn_fal_ops* ops, void* file, kmkvd_audio* audio);
KPIX_API int parse_colour(const kcmn_fal_ops* ops, void* file, kmkvd_colour* colour);
KPIX_API int parse_mastering_metadata(const kcmn_fal_ops* ops, void* file, kmkvd_mastering* mastering);
KPIX_API int parse_contentencodings(const kcmn_fal_ops* ops, void* file, kmkvd_content_encoding* encodings);
KPIX_API int parse_contentencoding(const kcmn_fal_ops* ops, void* file, kmkvd_encoding* encoding);
KPIX_API int parse_contentcomp(const kcmn_fal_ops* ops, void* file, kmkvd_compression* compression);
KPIX_API int parse_tag_simpletag(const kcmn_fal_ops* ops, void* file, kmkvd_simpletag* tag);
KPIX_API int parse_tag_targets(const kcmn_fal_ops* ops, void* file, const kmkvd_element* targets);

// Elements into the handle: further streams, further tags, and what a SeekHead or one of its Seeks leads to.
KPIX_API int parse_track(kmkvd_handle* handle, const kcmn_fal_ops* ops, void* file,
                         const kmkvd_element* tracks);
KPIX_API int parse_tags(kmkvd_handle* handle, const kcmn_fal_ops* ops, void* file, const kmkvd_element* tags);
KPIX_API int parse_tag(kmkvd_handle* handle, const kcmn_fal_ops* ops, void* file, const kmkvd_element* tag);
KPIX_API int parse_seekhead(kmkvd_handle* handle, const kcmn_fal_ops* ops, void* file,
                            const kmkvd_element* seek_head);
KPIX_API int parse_seekhead_seek(kmkvd_handle* handle, const kcmn_fal_ops* ops, void* file,
                                 int64_t data_start, int64_t size);

// Cues in place of the handle's. The fast forms take what there is of a cut element, and numbers of any
// length; `parent` is the CuePoint that `data` is, or lies in.
KPIX_API int parse_cues_ctx_fast(kmkvd_handle* handle, const kcmn_fal_ops* ops, void* file,
                                 const kmkvd_element* cues);
KPIX_API int parse_cuepoint_ctx_fast(const kmkvd_cue* parent, const uint8_t* data, int len, kmkvd_cue* cue);
KPIX_API int parse_cuetrackpositions_ctx_fast(const kmkvd_cue* parent, const uint8_t* data, int len,
                                              kmkvd_cue_positions* positions);
KPIX_API int parse_cues_ctx(kmkvd_handle* handle, const kcmn_fal_ops* ops, void* file,
                            const kmkvd_element* cues);
KPIX_API int parse_cuepoint_ctx(const kcmn_fal_ops* ops, void* file, kmkvd_cue* cue);
KPIX_API int parse_cuetrackpositions_ctx(const kcmn_fal_ops* ops, void* file, kmkvd_cue_positions* positions);
// The same, and what concerns one track besides; what an entry does not get from a CuePoint is -1. The caller
// ends a vector's entries with free().
KPIX_API int parse_cues(kmkvd_handle* handle, const kcmn_fal_ops* ops, void* file, const kmkvd_element* cues,
                        kmkvd_cue_vector* vector, int track);
KPIX_API int parse_cuepoint(const kcmn_fal_ops* ops, void* file, kmkvd_cue* cue, kmkvd_cue_entry* entry,
                            int track);
KPIX_API int parse_cuetrackpositions(const kcmn_fal_ops* ops, void* file, kmkvd_cue_positions* positions,
                                     kmkvd_cue_entry* entry, int track);
// One track's vector from the handle's cues; nothing is read.
KPIX_API int get_seek_from_cues(kmkvd_handle* handle, const kcmn_fal_ops* ops, void* file,
                                const kmkvd_element* cues, kmkvd_cue_vector* vector, int track);

// The index of the last cue at or before the target, or -1. KPIX_SEEK_NEAREST takes the next when it is
// nearer.
KPIX_API int kmkvd_get_searchidx(kmkvd_handle* handle, kpix_time target);
KPIX_API int kmkvd_get_searchidx2(kmkvd_handle* handle, kpix_time target, const kmkvd_cue_vector* vector,
                                  int mode);

// The fourcc or WAVE format tag of a stream's CodecID, or 0; also stored as that of `index` in `info`.
KPIX_API uint32_t kmkvd_media_info(kmkvd_handle* handle, kmkvds_handle* stream, kmkvd_info* info, int index);
// The index of an AAC sampling frequency from 96000 to 8000, or -1.
KPIX_API int get_aac_frequency_index(int frequency);

// Reads a Cluster up to its first block.
KPIX_API int parse_cluster(const kcmn_fal_ops* ops, void* file, kmkvd_cluster* cluster);
// Where the Cluster's next block lies; -1 at its end. `whole_group` also finds a duration behind the Block.
KPIX_API int parse_cluster_blockgroup(const kcmn_fal_ops* ops, void* file, kmkvd_block* block,
                                      kmkvd_cluster* cluster, int whole_group);
// The next block of an open stream's track. 0, KPIX_PARSER_END or a kmkvd_err.
KPIX_API int get_blockgroup(kmkvds_handle* stream, kmkvd_block* block);

// A block's own time, and the time counted on from the last seek (which counts a frame); or a kmkvd_err.
KPIX_API kpix_time get_time_pts(kmkvds_handle* stream, int64_t cluster_timecode, int relative_timecode);
KPIX_API kpix_time get_time_dts(kmkvds_handle* stream, int64_t cluster_timecode, int relative_timecode);

// The two forms of kmkvds_get_frm: all frames of a block together, and one laced frame a call.
KPIX_API int kmkvds_get_frm_default(kmkvds_handle* stream, void* buf, int room, int* len, kpix_time* start,
                                    kpix_time* end);
KPIX_API int kmkvds_get_frm_onebyone(kmkvds_handle* stream, void* buf, int room, int* len, kpix_time* start,
                                     kpix_time* end);

// Reads `size` bytes of NAL units behind lengths of `length_size` bytes, and writes them behind start codes.
// A NULL `buf` asks for the length and moves nothing. 0, KMKVD_ERR_ROOM or KMKVD_ERR_READ. The second form
// puts stripped bytes back in front first.
KPIX_API int modify_nal_header2(const kcmn_fal_ops* ops, void* file, void* buf, int size, int room,
                                int length_size, int* len);
KPIX_API int modify_nal_header3(const kcmn_fal_ops* ops, void* file, void* buf, int size, int room,
                                int length_size, int* len, int prefix_size, const uint8_t* prefix);

// Seeking without Cues, for an open stream; results as kmkvds_seek's. The list is the stream's until it
// closes or makes another. The node found is the last that starts at or before the target, else the first, or
// NULL.
KPIX_API int kmkvds_make_cluster_list(kmkvds_handle* stream);
KPIX_API const kmkvd_cluster_node* kmkvds_find_cluster_list(kmkvds_handle* stream, const kpix_time* target);
KPIX_API int kmkvds_seek_crawl(kmkvds_handle* stream, const kpix_time* target, kpix_time* landed,
                               unsigned mode);

KPIX_END_DECLS

#endif
