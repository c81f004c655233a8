// Advanced Systems Format, section 10.
#include "common/bytes.hpp"
#include "parsers/asf/kwmfd_tools.h"

namespace {

constexpr kwmf_guid guid(uint32_t a, uint16_t b, uint16_t c, uint64_t tail) {
  const uint64_t head = a | uint64_t{b} << 32 | uint64_t{c} << 48;
  kwmf_guid id{};
  for (int i = 0; i < 8; ++i) {
    id.bytes[i] = static_cast<uint8_t>(head >> 8 * i);
    id.bytes[15 - i] = static_cast<uint8_t>(tail >> 8 * i);
  }
  return id;
}

}  // namespace

const kwmf_guid KWMF_GUID_HDR = guid(0x75B22630, 0x668E, 0x11CF, 0xA6D900AA0062CE6C);
const kwmf_guid KWMF_GUID_DATA = guid(0x75B22636, 0x668E, 0x11CF, 0xA6D900AA0062CE6C);
const kwmf_guid KWMF_GUID_SIMPLE_INDEX = guid(0x33000890, 0xE5B1, 0x11CF, 0x89F400A0C90349CB);
const kwmf_guid KWMF_GUID_FILE_PROP = guid(0x8CABDCA1, 0xA947, 0x11CF, 0x8EE400C00C205365);
const kwmf_guid KWMF_GUID_STRM_PROP = guid(0xB7DC0791, 0xA9B7, 0x11CF, 0x8EE600C00C205365);
const kwmf_guid KWMF_GUID_CONTENT_DSC = guid(0x75B22633, 0x668E, 0x11CF, 0xA6D900AA0062CE6C);
const kwmf_guid KWMF_GUID_HDR_EXTENSION = guid(0x5FBF03B5, 0xA92E, 0x11CF, 0x8EE300C00C205365);
const kwmf_guid KWMF_GUID_CODEC_LIST = guid(0x86D15240, 0x311D, 0x11D0, 0xA3A400A0C90348F6);
const kwmf_guid KWMF_GUID_EXTENDED_CONTENT_DSC = guid(0xD2D0A440, 0xE307, 0x11D2, 0x97F000A0C95EA850);
const kwmf_guid KWMF_GUID_STRM_BITRATE_PROP = guid(0x7BF875CE, 0x468D, 0x11D1, 0x8D82006097C9A2B2);
const kwmf_guid KWMF_GUID_CONTENT_ENCRYPTION = guid(0x2211B3FB, 0xBD23, 0x11D2, 0xB4B700A0C955FC6E);
const kwmf_guid KWMF_GUID_EXTENDED_CONTENT_ENCRYPTION = guid(0x298AE614, 0x2622, 0x4C17, 0xB935DAE07EE9289C);
const kwmf_guid KWMF_GUID_PROTECTION_SYSTEM_IDENTIFIER = guid(0x9A04F079, 0x9840, 0x4286, 0xAB92E65BE0885F95);
const kwmf_guid KWMF_Payload_Extension_Encryption_SampleID =
    guid(0x6698B84E, 0x0AFA, 0x4330, 0xAEB21C0A98D7A44D);
const kwmf_guid KWMF_GUID_SYSTEM_ID_PLAYREADY = guid(0xF4637010, 0x03C3, 0x42CD, 0xB932B48ADF3A6A54);
const kwmf_guid KWMF_GUID_EXT_STRM_PROP = guid(0x14E6A5CB, 0xC672, 0x4332, 0x8399A96952065B5A);
const kwmf_guid KWMF_GUID_METADATA_LIB = guid(0x44231C94, 0x9498, 0x49D1, 0xA1411D134E457054);
const kwmf_guid KWMF_GUID_METADATA = guid(0xC5F8CBEA, 0x5BAF, 0x4877, 0x8467AA8C44FA4CCA);
const kwmf_guid KWMF_GUID_LANGUAGE_LIST = guid(0x7C4346A9, 0xEFE0, 0x4BFC, 0xB229393EDE415C85);
const kwmf_guid KWMF_GUID_MEDIA_AUDIO = guid(0xF8699E40, 0x5B4D, 0x11CF, 0xA8FD00805F5C442B);
const kwmf_guid KWMF_GUID_MEDIA_VIDEO = guid(0xBC19EFC0, 0x5B4D, 0x11CF, 0xA8FD00805F5C442B);
const kwmf_guid KWMF_GUID_MEDIA_COMMAND = guid(0x59DACFC0, 0x59E6, 0x11D0, 0xA3AC00A0C90348F6);

int kwmf_cmp_guid(const void* a, const void* b) { return std::memcmp(a, b, sizeof(kwmf_guid)) == 0; }

void kwmf_get_guid(void* dst, const void* src) { std::memmove(dst, src, sizeof(kwmf_guid)); }
