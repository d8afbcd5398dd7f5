\version "2.24.0"
% features: cello solo changing between bass and tenor clef, also in the middle of a bar and of a beamed run, sixteenth runs with accidentals, dotted eighth-sixteenth pairs, a trill, rests, dynamics and hairpins, a fermata, staff size 16
#(set-global-staff-size 16)
\header {
  title = "Arioso for Cello"
  composer = "Partivona test set"
}

\score {
  \new Staff \with { instrumentName = "Cello" } \fixed c {
    \key g \major \time 4/4 \clef bass
    \tempo "Andante"
    g,4\mf b,8 d g4 fis8 e | d8 e16 fis g8 a b4 a8 g | fis16 g a fis d8 e fis4 d | \break
    \clef tenor b8\< c' d' e' fis'4\! g' | a'8. g'16 fis'8. e'16 d'4 r8 d' |
    e'16 fis' g' e' cis' d' e' cis' a4\trill d' | \break
    \clef bass d4\p d,8 e, fis, g, a, b, | c8 b, a, g, fis,4 d, | g,2 r2 | \break
    \clef tenor a16\f b cis' d' e' fis' g' a' b'8 a' g' fis' | e'8 d' cis' b a2 |
    \clef bass d8 a, fis, d, a,4 \clef tenor a'4 | \break
    g'8\> fis' e' d' \clef bass c8 b, a, g,\! | d,4 fis, a, c | b,2 g,2\fermata \bar "|."
  }
  \layout { }
  \midi { }
}
