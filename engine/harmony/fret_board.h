// The fret-board symbol (kind 70): a guitar or ukulele fingering drawn with the music font's glyphs.
// Every chord symbol embeds one; inside a chord symbol its x and y are offsets from the chord symbol.
#pragma once

#include <cstdint>
#include <string>

#include "engine/harmony/fret_info.h"
#include "engine/model/kv_msg.h"
#include "engine/model/text_helpers.h"

inline constexpr std::int16_t kDefaultFretGlyphSize = 240;  // tenths of a point

// The instrument word of a fret board (its m_wType).
inline constexpr std::uint16_t kFretGuitar = 0;
inline constexpr std::uint16_t kFretUkulele = 1;

class CFretBoard : public CKvMsg {
public:
    explicit CFretBoard(std::int16_t glyphSize = kDefaultFretGlyphSize, const char* face = kMusicFontFace);
    // Copies the symbol part (position, colour), both diagrams, the size and the face.
    CFretBoard& operator=(const CFretBoard& src);

    // Draws in the symbol's colour (the selection colour when selected and bPlain is 0) on a transparent
    // background; returns DrawFrame's rectangle. The device context is left as found.
    virtual CRect Draw(CDC* pDC, short nZoom, int dx, int dy, int bPlain);
    // Draws the diagram of the board's instrument at zoom nZoom percent, offset by (dx, dy) in device
    // units; returns its rectangle relative to the board's position.
    virtual CRect DrawFrame(CDC* pDC, short nZoom, int dx, int dy);

    // The record: the symbol record with the glyph size in its value word, then the 16-byte diagram of the
    // instrument (none for another instrument word). Reading sets kind 70 and the music font face; a
    // record whose symbol lists handles is refused (a board is never a container). 1, or 0.
    virtual int ReadFromMem(platform::ByteReader& in);
    virtual int WriteToMem(platform::ByteWriter& out);

    bool isUkulele() const { return m_wType == kFretUkulele; }

    CFretInfo m_FretInfo;
    CFretUkuleleInfo m_FretUkuleleInfo;
    std::int16_t m_nGlyphSize = kDefaultFretGlyphSize;  // tenths of a point at zoom 100
    std::string m_strFaceName;                          // at most 31 bytes are used
};
