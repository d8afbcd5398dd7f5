// The letters of a lyric word checked against the page's ink. The word reader tells some letters apart by
// their size or by one small stroke, which short syllables, tight setting and scans wear down: a small s
// read as a capital, a capital I as a small i, an h as a b.
#pragma once

#include <string>

#include "recognition/page/page_image.h"
#include "recognition/text/text_lines.h"

namespace recognition {

// The word's text with such letters read again: a capital drawn as its small letter set larger (C, O, S, V, W,
// X, Z) that follows a small letter is small; where the word's characters are placed one by one, a lone i (also
// before an apostrophe) drawn as one unbroken stroke is the capital I, a b or an i drawn as one upright stroke
// (no bowl, no dot; the i's rising above the word's small letters) is an l, a b closing the word whose ink a blank
// row parts (a dot below a hook) is a question mark, one inside the word whose ink a blank row parts (a dot over a
// stem) without a closed bowl is an i, a b whose foot parts in two legs without a closed bowl is an h, and an e
// with neither an eye nor a bar across its middle is a c. Reads the page's pixels in the word's box only.
std::string CheckLyricLetters(const PageImage& page, const TextWord& word);

// Drops from the word the pieces the reader cut off a letter and read as characters of their own: an apostrophe,
// a middle dot after a g, a capital T or a stemless r after a small letter, a capital T after a capital W, whose
// ink is joined to ink beyond its own columns (the end of a t's crossbar, the ear of a g, the end of a w's arm,
// the middle of a W); a mark of its own stands apart from the letters. A middle dot with ink down the word's
// middle rows is a letter's stem and stays, and so does an r with ink across them. A small letter within the
// columns of the one before it is a part of that letter read again. Pieces each joined to the next are the
// strokes of one letter: "rrl" or "iii" the stems of an m, "AV" the halves of a W, "AAT" before a small letter a
// W. The word's character edges follow. A word whose characters the reader did not place one by one is left as
// it is.
void DropMarksCutFromLetters(const PageImage& page, TextWord& word);

}  // namespace recognition
