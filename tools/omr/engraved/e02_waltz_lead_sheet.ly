\version "2.24.0"
% features: lead sheet, chord names, lyrics, triplets with and without a printed 3, pickup, ties
\header {
  title = "Evening Waltz"
  composer = "Partivona test set"
}

harmonies = \chordmode {
  s4 c2. a2.:m d2.:m7 g2.:7 c2. e2.:7 a2.:m a2.:m7
  f2. g2. e2.:m a2.:m d2.:7 g2.:7 c2. c2.
}

melody = \relative c'' {
  \clef treble
  \key c \major
  \time 3/4
  \partial 4 g4 |
  e'2 d4 | c2 \tuplet 3/2 { b8 c d } | f2 e4 | d2. | \break
  \omit TupletNumber
  g,4 \tuplet 3/2 { g8 a b } c4 | gis2 b4 | a2.~ | a2 r4 | \break
  \undo \omit TupletNumber
  a4 c f | b,4 d g | g,4 b e | c4 e a | \break
  \omit TupletNumber
  \tuplet 3/2 { fis8 e d } a'4 fis | \tuplet 3/2 { g8 f e } d4 b | c2.~ | c2 r4 \bar "|."
}

words = \lyricmode {
  When the day is done and the lamps are low,
  come and dance with me by the sea,
  lan -- terns glow a -- bove the old gar -- den wall and the
  night is young, so dance, my dear, un -- til it ends.
}

\score {
  <<
    \new ChordNames \harmonies
    \new Staff { \new Voice = "tune" \melody }
    \new Lyrics \lyricsto "tune" \words
  >>
  \layout { }
  \midi { \context { \ChordNames \remove "Note_performer" } }
}
