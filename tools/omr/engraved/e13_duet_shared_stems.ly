\version "2.24.0"
% features: two parts on one staff as chords on shared stems (eighths and quarters), parting into two voices for a few beats, second voice that ends a bar early without a rest, lyrics below
#(set-global-staff-size 20)
\header {
  title = "Two Sisters"
  composer = "Partivona test set"
}

duet = \relative c'' {
  \key a \minor
  \time 2/4
  <c a>8 <b gis> <c a> <d b> | <e c>4 <a, e> | <d b>8 <c a> <b g> <a f> | <gis e>4 <e c> | \break
  <a e>8 <b f> <c e,> <d f,> | << { e8 d c4 } \\ { c8 b a s } >> | <f d>8 <e c> <d b> <c a> | <b gis>2 | \break
  <c a>8 <d b> <e c> <f d> | << { g8 f e d } \\ { e4 c8 b } >> | <c a>8 <d b> <e c> <b gis> | <a e>2 | \break
  <e' c>8 <d b> <c a> <b g> | << { a8 b c d } \\ { f,4 a4 } >> | <e' gis,>8 <d f,> <c e,> <b d,> | <a c,>2 \bar "|."
}

words = \lyricmode {
  Down by the riv -- er, two sis -- ters walked, sing -- ing the
  old songs, an -- swer -- ing, so soft -- ly, sing -- ing the
  old song the riv -- er knows, all the night long.
}

\score {
  <<
    \new Staff { \new Voice = "duet" \duet }
    \new Lyrics \lyricsto "duet" \words
  >>
  \layout { }
  \midi { }
}
