\version "2.24.0"
% features: lead sheet with chord names (sevenths, slash chords, minor), lyrics, syncopated ties across beats and bars, pickup of three eighths, dotted rhythms, staff size 20
\header {
  title = "Corner Cafe"
  composer = "Partivona test set"
}

harmonies = \chordmode {
  s4. f1:maj7 d1:m7 g1:m7 c1:7
  f1 f1:7/a bes1 bes1:m6
  a1:m7 d1:7 g1:m7 c1:7
  f1/c d1:m g2:m7 c2:7 f1
}

melody = \relative c'' {
  \clef treble
  \key f \major
  \time 4/4
  \partial 4. c8 d e |
  f4. e8~ e4 d8 c | a'4. g8~ g2 | bes4. a8~ a4 g8 f | e2 r8 c d e | \break
  f4 f8 g~ g4 a | c4. bes8~ bes4 a | d4 d8 c~ c4 bes | des2 r8 c, d e | \break
  g4. a8 e4 c | fis4. e8~ e4 d8 c | bes'4. a8 g4 f | e4. d8 c4 r8 c | \break
  a'4. g8~ g4 f8 e | d4. e8 f4 a | g4 a8 bes~ bes4 e, | f2. r4 \bar "|."
}

words = \lyricmode {
  Meet me at the cor -- ner ca -- fe where the
  lights are low and the mu -- sic plays, my friend,
  we will sit and talk and the night will
  nev -- er end, a -- nev -- er end, I said
  come a -- long and see, come a -- long with me, to the
  ca -- fe where the night is young.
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
