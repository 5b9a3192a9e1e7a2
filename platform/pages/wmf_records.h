// The layout of the Windows Metafile pages, written once for the metafile
// writer (wmf_writer.cc) and for what reads its pages back (the tests' page
// dump, the fuzz target's check, the PDF benchmark's page reader). All values
// are little-endian; offsets are in bytes.
//
// A page file is the placeable header (22 bytes), the metafile header (18
// bytes) and the records. Each record is its size in 16-bit words (a u32,
// the record header included), its function (a u16) and its parameters; the
// last record is kMetaEof. Only what the pages use is named here.
#ifndef PLATFORM_PAGES_WMF_RECORDS_H_
#define PLATFORM_PAGES_WMF_RECORDS_H_

#include <cstddef>
#include <cstdint>

namespace platform::wmf {

// Placeable header: key (u32), handle (u16), bounding box left, top, right,
// bottom (i16 each), units per inch (u16), reserved (u32), then the XOR of
// the ten words before it.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22;
constexpr size_t kPlaceableLeftAt = 6;
constexpr size_t kPlaceableTopAt = 8;
constexpr size_t kPlaceableRightAt = 10;
constexpr size_t kPlaceableBottomAt = 12;
constexpr size_t kPlaceableInchAt = 14;
constexpr size_t kPlaceableChecksumAt = 20;

// Metafile header, after the placeable one: type (u16), header size in words
// (u16), version (u16), size of the header and records in words (u32), number
// of object slots (u16), largest record in words (u32), unused (u16).
constexpr size_t kHeaderSize = 18;
constexpr uint16_t kHeaderWords = kHeaderSize / 2;
constexpr uint16_t kMemoryMetafile = 1;
constexpr uint16_t kMetafileVersion = 0x0300;
constexpr size_t kHeaderSizeAt = 6;
constexpr size_t kHeaderObjectsAt = 10;
constexpr size_t kHeaderMaxRecordAt = 12;

// Where the first record starts in a page file.
constexpr size_t kRecordsAt = kPlaceableSize + kHeaderSize;

// Record header: size in words (u32), function (u16); the parameters follow.
constexpr size_t kRecordHeaderSize = 6;
constexpr uint32_t kRecordMinWords = kRecordHeaderSize / 2;

// Record functions.
constexpr uint16_t kMetaEof = 0x0000;
constexpr uint16_t kMetaSetBkMode = 0x0102;
constexpr uint16_t kMetaSetMapMode = 0x0103;
constexpr uint16_t kMetaSelectObject = 0x012D;
constexpr uint16_t kMetaSetTextAlign = 0x012E;
constexpr uint16_t kMetaDeleteObject = 0x01F0;
constexpr uint16_t kMetaSetTextColor = 0x0209;
constexpr uint16_t kMetaSetWindowOrg = 0x020B;
constexpr uint16_t kMetaSetWindowExt = 0x020C;
constexpr uint16_t kMetaCreatePenIndirect = 0x02FA;
constexpr uint16_t kMetaCreateFontIndirect = 0x02FB;
constexpr uint16_t kMetaCreateBrushIndirect = 0x02FC;
constexpr uint16_t kMetaRectangle = 0x041B;
constexpr uint16_t kMetaExtTextOut = 0x0A32;

// SETMAPMODE, SETBKMODE, CREATEBRUSHINDIRECT and CREATEPENINDIRECT values.
constexpr uint16_t kMapModeAnisotropic = 8;
constexpr uint16_t kBkModeTransparent = 1;
constexpr uint16_t kBrushSolid = 0;
constexpr uint16_t kPenNull = 5;

// SETTEXTALIGN flags. The horizontal ones are read under kTextAlignCenter as
// a mask; left, top and "do not update the current position" are all 0.
constexpr uint16_t kTextAlignLeft = 0x0000;
constexpr uint16_t kTextAlignUpdateCp = 0x0001;
constexpr uint16_t kTextAlignRight = 0x0002;
constexpr uint16_t kTextAlignCenter = 0x0006;
constexpr uint16_t kTextAlignBottom = 0x0008;
constexpr uint16_t kTextAlignBaseline = 0x0018;

// EXTTEXTOUT parameters: y, x, character count (i16 each), options (u16),
// the rectangle left, top, right, bottom (i16 each) only when the options
// clip or fill it, then the text, padded to an even length.
constexpr size_t kTextOutYAt = 0;
constexpr size_t kTextOutXAt = 2;
constexpr size_t kTextOutCountAt = 4;
constexpr size_t kTextOutOptionsAt = 6;
constexpr size_t kTextOutRectAt = 8;
constexpr size_t kTextOutRectSize = 8;
constexpr uint16_t kEtoOpaque = 0x0002;
constexpr uint16_t kEtoClipped = 0x0004;

// CREATEFONTINDIRECT parameters, a logical font: height, width, escapement,
// orientation, weight (i16 each), then one byte each for italic, underline,
// strike-out, character set, output precision, clip precision, quality and
// pitch and family, then the face name.
constexpr size_t kFontHeightAt = 0;
constexpr size_t kFontWeightAt = 8;
constexpr size_t kFontItalicAt = 10;
constexpr size_t kFontUnderlineAt = 11;
constexpr size_t kFontStrikeOutAt = 12;
constexpr size_t kFontFaceAt = 18;
constexpr size_t kFaceNameSize = 32;  // terminator included

}  // namespace platform::wmf

#endif  // PLATFORM_PAGES_WMF_RECORDS_H_
