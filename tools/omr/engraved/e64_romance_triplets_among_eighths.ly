\version "2.24.0"
% features: piano, short romance in G minor (two flats), 4/4, triplet eighths with no printed 3 mixed beat by beat with plain eighth pairs, dotted eighth-sixteenth pairs, dotted quarters and quarters in the same right-hand staff, a left hand that also mixes broken triplet eighths, plain eighths and a dotted eighth-sixteenth pair, accidentals inside triplets, a triplet pickup into the next bar, dynamics, fermata, staff size 19
#(set-global-staff-size 19)
\header {
  title = "Romance in G minor"
  composer = "Partivona test set"
}

global = { \key g \minor \time 4/4 }

upper = \fixed c' {
  \global
  \omit TupletNumber
  g4\p \tuplet 3/2 { g8 a bes } c'8. bes16 a8 g |
  fis4. g8 \tuplet 3/2 { a8 bes c' } d'4 |
  \tuplet 3/2 { d'8 c' bes } a8 g bes8. a16 g4 |
  d'2 r4 \tuplet 3/2 { d8 e fis } |
  g8.\mf a16 \tuplet 3/2 { bes8 c' d' } ees'4 d'8 c' |
  \tuplet 3/2 { bes8 a g } \tuplet 3/2 { fis8 g a } bes4. a8 |
  g8 a \tuplet 3/2 { bes8 a g } d'8. c'16 \tuplet 3/2 { bes8 a g } |
  g2. r4 |
  \tuplet 3/2 { d'8\p ees' d' } c'8 bes a8. g16 \tuplet 3/2 { fis8 g a } |
  bes4 \tuplet 3/2 { a8 bes c' } d'4. c'8 |
  bes8. a16 \tuplet 3/2 { g8 a bes } a8 fis \tuplet 3/2 { g8 a fis } |
  g1\fermata \bar "|."
}

lower = \fixed c {
  \global \clef bass
  \omit TupletNumber
  \tuplet 3/2 { g,8 d g } \tuplet 3/2 { bes8 g d } g,8 d g d |
  d,8 a, d fis \tuplet 3/2 { d,8 a, c } \tuplet 3/2 { fis8 c a, } |
  \tuplet 3/2 { g,8 d g } c8 ees \tuplet 3/2 { ees,8 bes, ees } g4 |
  d,8 a, c fis d,2 |
  \tuplet 3/2 { ees,8 bes, ees } \tuplet 3/2 { g8 ees bes, } c8 g c' g |
  \tuplet 3/2 { d8 a c' } \tuplet 3/2 { d'8 c' a } g,8 d g bes |
  ees,8 bes, \tuplet 3/2 { ees8 g bes } d,8. a,16 \tuplet 3/2 { c8 d fis } |
  \tuplet 3/2 { g,8 d g } \tuplet 3/2 { bes8 g d } g,2 |
  \tuplet 3/2 { c8 g c' } \tuplet 3/2 { ees'8 c' g } d8 a d' a |
  \tuplet 3/2 { g,8 d g } bes8 g ees,8 bes, \tuplet 3/2 { ees8 g bes } |
  c8 g \tuplet 3/2 { c'8 g ees } d,8 a, \tuplet 3/2 { c8 d fis } |
  <g,, g,>1\fermata |
}

\score {
  \new PianoStaff <<
    \new Staff \upper
    \new Staff \lower
  >>
  \layout { }
  \midi { }
}
