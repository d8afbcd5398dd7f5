\version "2.24.0"
% features: dense beamed 16th runs with accidentals (also on the second note of a group), key of E major, grace notes, tremolo strokes on stems, slurs, dynamics
#(set-global-staff-size 19)
\header {
  title = "Running Study"
  composer = "Partivona test set"
}

\score {
  \new Staff \relative c'' {
    \key e \major
    \time 2/4
    e16\f fis gis a b cis dis e | dis16 cis b ais b gis e cis | b16 cisis dis e fis g gis a | b4 r4 | \break
    a16\p g fis e dis e fis g | a16 fis dis b a' fis dis b | gis16 ais b cis d e fis gis | a4 \acciaccatura b8 a8 gis8 | \break
    fis2:32\< | gis2:32 | a8\ff[ b] \appoggiatura d8 cis4 | b4:16 b4:16 | \break
    e,16\mf f e dis e g e dis | e16 bis cis dis e fis g gis | a16 gis g fis f e dis d | cis16 d dis e \grace { fis16 gis } a8 gis | \break
    fis16 gis a ais b c cis dis | e16 dis cis b ais gis fis e | \acciaccatura fis8 e4 dis8 cis | b2\fermata \bar "|."
  }
  \layout { }
  \midi { }
}
