// The handlers of the boxes that are read when a file is opened. Each starts at its box's payload, and
// answers false to end the walk.
#pragma once

#include "parsers/mp4/box_walker.hpp"
#include "parsers/mp4/demuxer.hpp"

namespace kpix::mp4 {

using MovieBoxHandler = bool(FileReader& file, const Box& box, Demuxer& demuxer);
// Called only while a track is being built.
using TrackBoxHandler = bool(FileReader& file, const Box& box, Demuxer& demuxer, Track& track);

// movie_boxes.cpp
MovieBoxHandler parser_ftyp, parser_moov, parser_mdat, parser_mvhd, parser_trak, parser_udta, parser_meta;
TrackBoxHandler parser_tkhd, parser_mdhd, parser_hdlr, parser_stbl, parser_stsd, parser_stts, parser_ctts,
    parser_stsc, parser_stsz, parser_stco, parser_co64, parser_stss;

// sample_entries.cpp
TrackBoxHandler parser_mp4v, parser_mp4a, parser_evrc, parser_tx3g, parser_frma, parser_wfex, parser_avcc,
    parser_hvcc, parser_kmhc, parser_esds, parser_dolby, parser_dvc1, parser_svmi;

// fragment_boxes.cpp
MovieBoxHandler parser_mvex, parser_mehd, parser_trex, parser_moof, parser_tfra, parser_sidx, parser_uuid,
    parser_pssh;
TrackBoxHandler parser_tenc;

// Appends the references of a "sidx" box, read from behind its reference id, unless they are there already.
// With `only_access_points`, a seek lands only on those that are said to begin with a key frame.
[[nodiscard]] bool read_segment_index(FileReader& file, const Box& box, Track& track,
                                      bool only_access_points);

// Whether a child of this type makes a later "udta" box replace an earlier one.
bool is_metadata(uint32_t type);

Grammar movie_grammar();

}  // namespace kpix::mp4
