// The ASF demuxer's GUIDs, and the stages of its create and seek operations.
#ifndef KWMFD_TOOLS_H_
#define KWMFD_TOOLS_H_

#include "kpix/kwmfd.h"

KPIX_BEGIN_DECLS

// In file order.
typedef struct kwmf_guid {
  uint8_t bytes[16];
} kwmf_guid;

KPIX_API extern const kwmf_guid KWMF_GUID_HDR;
KPIX_API extern const kwmf_guid KWMF_GUID_DATA;
KPIX_API extern const kwmf_guid KWMF_GUID_SIMPLE_INDEX;
KPIX_API extern const kwmf_guid KWMF_GUID_FILE_PROP;
KPIX_API extern const kwmf_guid KWMF_GUID_STRM_PROP;
KPIX_API extern const kwmf_guid KWMF_GUID_CONTENT_DSC;
KPIX_API extern const kwmf_guid KWMF_GUID_HDR_EXTENSION;
KPIX_API extern const kwmf_guid KWMF_GUID_CODEC_LIST;
KPIX_API extern const kwmf_guid KWMF_GUID_EXTENDED_CONTENT_DSC;
KPIX_API extern const kwmf_guid KWMF_GUID_STRM_BITRATE_PROP;
KPIX_API extern const kwmf_guid KWMF_GUID_CONTENT_ENCRYPTION;
KPIX_API extern const kwmf_guid KWMF_GUID_EXTENDED_CONTENT_ENCRYPTION;
KPIX_API extern const kwmf_guid KWMF_GUID_PROTECTION_SYSTEM_IDENTIFIER;
KPIX_API extern const kwmf_guid KWMF_Payload_Extension_Encryption_SampleID;
KPIX_API extern const kwmf_guid KWMF_GUID_SYSTEM_ID_PLAYREADY;
KPIX_API extern const kwmf_guid KWMF_GUID_EXT_STRM_PROP;
KPIX_API extern const kwmf_guid KWMF_GUID_METADATA_LIB;
KPIX_API extern const kwmf_guid KWMF_GUID_METADATA;
KPIX_API extern const kwmf_guid KWMF_GUID_LANGUAGE_LIST;
KPIX_API extern const kwmf_guid KWMF_GUID_MEDIA_AUDIO;
KPIX_API extern const kwmf_guid KWMF_GUID_MEDIA_VIDEO;
KPIX_API extern const kwmf_guid KWMF_GUID_MEDIA_COMMAND;

KPIX_API int kwmf_cmp_guid(const void* a, const void* b);  // 1 when the 16 bytes are equal, else 0
KPIX_API void kwmf_get_guid(void* dst, const void* src);

// Reads the file's objects anew. Success closes the streams and ends the tags and the protection record
// handed out so far. KWMFD_ERR_STATE when the file cannot be opened, KWMFD_ERR_FORMAT for any other failure.
KPIX_API int kwmfd_parse_hdr(kwmfd_handle* demuxer);

// The seeks of a file without index, which go by the packets' send times: to the last key frame at or before
// the target (else the first), and to the first one after it. KWMFD_ERR_NO_KEY after 1024 other frames.
KPIX_API int kwmfd_seek_crawl(kwmfds_handle* stream, const kpix_time* target, kpix_time* landed);
KPIX_API int kwmfd_seek_crawl_next(kwmfds_handle* stream, const kpix_time* target, kpix_time* landed);

// The send time of the packet at a file position: 0 before the first packet, KPIX_PARSER_END behind the last.
KPIX_API int kwmfd_crawl_get_ts(kwmfds_handle* stream, void* unused, int64_t position, kpix_time* ts);

KPIX_END_DECLS

#endif
