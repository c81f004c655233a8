// The element IDs that the demuxer knows (RFC 9559, 5.1), with their length markers.
#pragma once

#include <cstdint>

namespace kpix::matroska {

// read_header keeps the marker bits in an ID, so these values compare directly with what it
// returns. The first byte tells the length: 1A stands for four bytes, 42 for two and AE for one.
enum Id : uint32_t {
  // RFC 8794, 11.2.
  kEbml = 0x1A45DFA3,
  kEbmlVersion = 0x4286,
  kEbmlReadVersion = 0x42F7,
  kEbmlMaxIdLength = 0x42F2,
  kEbmlMaxSizeLength = 0x42F3,
  kDocType = 0x4282,
  kDocTypeVersion = 0x4287,
  kDocTypeReadVersion = 0x4285,

  // The Segment and its children.
  kSegment = 0x18538067,
  kSeekHead = 0x114D9B74,
  kInfo = 0x1549A966,
  // Like kSegment it takes four bytes, which header_at relies on when it works out the length of
  // the size.
  kCluster = 0x1F43B675,
  kTracks = 0x1654AE6B,
  kCues = 0x1C53BB6B,
  kAttachments = 0x1941A469,
  kChapters = 0x1043A770,
  kTags = 0x1254C367,

  // SeekHead.
  kSeek = 0x4DBB,
  // Its data is itself an ID with the marker: the bytes 1C 53 BB 6B name the Cues.
  kSeekId = 0x53AB,
  // Counts from the start of the Segment's data, not from the start of the file.
  kSeekPosition = 0x53AC,

  // Info.
  kSegmentUid = 0x73A4,
  kSegmentFilename = 0x7384,
  kPrevUid = 0x3CB923,
  kPrevFilename = 0x3C83AB,
  kNextUid = 0x3EB923,
  kNextFilename = 0x3E83BB,
  // Nanoseconds per timecode: with 1000000, a timecode of 40 is 40 ms.
  kTimecodeScale = 0x2AD7B1,
  // A float, unlike most numbers here, and counted in timecodes.
  kDuration = 0x4489,
  kDateUtc = 0x4461,
  kTitle = 0x7BA9,
  kMuxingApp = 0x4D80,
  kWritingApp = 0x5741,

  // Cluster.
  kTimecode = 0xE7,
  kPosition = 0xA7,
  kPrevSize = 0xAB,
  kSimpleBlock = 0xA3,
  kBlockGroup = 0xA0,
  kBlock = 0xA1,
  // In timecodes, whereas kDefaultDuration is in nanoseconds.
  kBlockDuration = 0x9B,

  // Tracks.
  kTrackEntry = 0xAE,
  kTrackNumber = 0xD7,
  kTrackUid = 0x73C5,
  kTrackType = 0x83,
  kFlagEnabled = 0xB9,
  kFlagDefault = 0x88,
  kFlagForced = 0x55AA,
  kFlagLacing = 0x9C,
  kMinCache = 0x6DE7,
  kMaxCache = 0x6DF8,
  kDefaultDuration = 0x23E383,
  kTrackTimecodeScale = 0x23314F,
  kMaxBlockAdditionId = 0x55EE,
  kName = 0x536E,
  kLanguage = 0x22B59C,
  kCodecId = 0x86,
  kCodecPrivate = 0x63A2,
  kCodecName = 0x258688,
  kAttachmentLink = 0x7446,
  kTrackOverlay = 0x6FAB,
  kCodecDelay = 0x56AA,
  kSeekPreRoll = 0x56BB,

  // Video. The numbers of Colour and the coordinates of MasteringMetadata have consecutive IDs.
  kVideo = 0xE0,
  kPixelWidth = 0xB0,
  kPixelHeight = 0xBA,
  kPixelCropBottom = 0x54AA,
  kPixelCropTop = 0x54BB,
  kPixelCropLeft = 0x54CC,
  kPixelCropRight = 0x54DD,
  kDisplayWidth = 0x54B0,
  kDisplayHeight = 0x54BA,
  kDisplayUnit = 0x54B2,
  kColour = 0x55B0,
  // From here to kMaxFall run thirteen IDs, in the order of the numbers in kmkvd_colour.
  kMatrixCoefficients = 0x55B1,
  kMaxFall = 0x55BD,
  kMasteringMetadata = 0x55D0,
  // Eight IDs up to the white point: x then y for red, green, blue and white.
  kPrimaryRChromaticityX = 0x55D1,
  kWhitePointChromaticityY = 0x55D8,
  kLuminanceMax = 0x55D9,
  kLuminanceMin = 0x55DA,

  // Audio.
  kAudio = 0xE1,
  kSamplingFrequency = 0xB5,
  kChannels = 0x9F,
  kBitDepth = 0x6264,

  // ContentEncodings.
  kContentEncodings = 0x6D80,
  kContentEncoding = 0x6240,
  kContentEncodingOrder = 0x5031,
  kContentEncodingType = 0x5033,
  // next_child passes this on even when it is empty, as it does kAudio.
  kContentCompression = 0x5034,
  kContentCompAlgo = 0x4254,
  // With KMKVD_HEADER_STRIPPING these are the bytes to put back before each frame.
  kContentCompSettings = 0x4255,
  kContentEncryption = 0x5035,

  // Cues.
  kCuePoint = 0xBB,
  kCueTime = 0xB3,
  kCueTrackPositions = 0xB7,
  kCueTrack = 0xF7,
  // Relative to the Segment's data, like kSeekPosition.
  kCueClusterPosition = 0xF1,
  kCueBlockNumber = 0x5378,

  // Tags.
  kTag = 0x7373,
  kTargets = 0x63C0,
  kSimpleTag = 0x67C8,
  kTagName = 0x45A3,
  kTagLanguage = 0x447A,
  kTagString = 0x4487,
};

}  // namespace kpix::matroska
