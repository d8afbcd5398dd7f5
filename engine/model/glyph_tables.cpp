/*
 * Collects the distinct glyph codes named by the header's constant tables, marking each one in a
 * 256-bit set and then reading that set in ascending order. The set absorbs duplicates, such as
 * 0xD9, which stands six times in codeStdHead. The tables are listed by hand, so a new table
 * reaches the result only once it is added here.
 */
#include "engine/model/glyph_tables.h"

#include <bitset>

std::vector<std::uint8_t> tableGlyphCodes() {
    std::bitset<256> seen;
    auto addAll = [&seen](const auto& table) {
        for (const auto code : table)
            seen.set(code);
    };
    addAll(codeStdHead);
    addAll(codeBoxHead);
    addAll(codeCrossHead);
    addAll(codeSlashHead);
    addAll(codeUpTail);
    addAll(codeDownTail);
    addAll(codeRest);
    addAll(codeNote);
    addAll(codeDrumHead);
    addAll(codeCustomHead);
    addAll(codeAcci);
    addAll(chordAcci);
    addAll(CodeDyn);
    addAll(codeTuplet);
    addAll(codeSmallDigit);
    addAll(codeGraceAdd);
    addAll(codeTrill);
    addAll(codeCoda);
    addAll(codePedal);
    addAll(codeSlid);
    for (const auto& row : codeBracket)
        addAll(row);
    for (const auto& row : codeBarLine)
        addAll(row);
    addAll(codeBoard);
    addAll(codeFr);
    addAll(codeArc);
    addAll(codeOX);
    for (const std::uint8_t code :
         {codeDot, codeShortLine, codeUpBar, codeDownBar, codeUpShortBar, codeUpLongBar, codeUpShortBarRight,
          code5Line, codeOneLine, codeLongRestBar, codeParenthLeft, codeParenthRight, codeMinus,
          codeTupletDoubleDot, codeRollV, codeFlowerMark, codeCesura, codeBreath, codeCircleUp, codeCircleDown,
          codeBigCircleDown, codeMeasRepeat, codeMeasOneRepeat})
        seen.set(code);
    // Both codes count here, because the octave clefs draw 0x87 as their second glyph.
    for (const STMARK& entry : ClefTB) {
        seen.set(entry.mainCode);
        seen.set(entry.secondCode);
    }
    for (const STMARK& entry : MarkTB)
        seen.set(entry.mainCode);

    std::vector<std::uint8_t> codes;
    // Starting at 1 drops code 0, the tables' "no glyph" filler, which addAll marks like any other
    // value.
    for (std::size_t code = 1; code < seen.size(); ++code)
        if (seen.test(code))
            codes.push_back(static_cast<std::uint8_t>(code));
    return codes;
}
