\version "2.24.0"
% features: song for voice and piano, the voice unbeamed with flagged eighths and sixteenths in both stem directions, dotted eighth-sixteenth pairs, a slurred melisma under a beam, a tie over a bar line, voice rests of whole bars, the piano right hand in repeated chords of triplet eighths (printed threes), octave basses on ledger lines, accidentals in chords, a key change from G minor to G major, tempo text, hairpins, fermatas, staff size 16
#(set-global-staff-size 16)
\header {
  title = "The Night Rider"
  composer = "Partivona test set"
}

voice = \fixed c' {
  \key g \minor \time 4/4 \autoBeamOff
  \tempo "Allegro agitato"
  R1 | d'4\f d'8. d'16 g'4 fis'8 g' | a'4 g'8 fis' g'2 | \break
  bes'4 a'8. g'16 f'4 ees'8 d' | c'4 bes8 a g2~ | g4 r r2 | \break
  d'4\p g'8 g' bes'4. a'8 | g'8[( a' bes']) fis' g'4 r | ees''4\< d''8 c'' bes'8. a'16 g'8\! fis' | \break
  g'1\fermata | \key g \major d'4\mf g'8 a' b'4 b'8 c'' | d''4\< e''8 d'' c''4 b'8\! a' | \break
  b'2 a'4. g'8 | g'2.\fermata r4 | R1 | R1 \bar "|."
}

words = \lyricmode {
  Who rides so late through the night and the wind?
  It is the fa -- ther, he rides with his child,
  home through the dark and the storm.
  Hold fast, my son, hold fast to me now,
  the wind in the trees and the rain on the road,
  home.
  Look, there the light of the ho -- use, the door o -- pens wide,
  safe now at last.
}

right = \fixed c' {
  \key g \minor \time 4/4
  \tuplet 3/2 4 { <g bes d'>8\f q q q q q q q q q q q } |
  \tuplet 3/2 4 { <g bes d'>8 q q q q q <a c' d' fis'> q q q q q } |
  \tuplet 3/2 4 { <fis a c' d'>8 q q q q q <g bes d'> q q q q q } |
  \tuplet 3/2 4 { <g bes ees'>8 q q q q q <f bes d'> q q q q q } |
  \tuplet 3/2 4 { <ees a c'>8 q q q q q <d g bes> q q q q q } |
  \tuplet 3/2 4 { <ees g c'>8 q q <d fis c'> q q <d g bes> q q <d fis a> q q } |
  \tuplet 3/2 4 { <g bes d'>8\p q q q q q <g bes ees'> q q q q q } |
  \tuplet 3/2 4 { <g bes d'>8 q q <a c' d'> q q <g bes d'> q q q q q } |
  \tuplet 3/2 4 { <g c' ees'>8 q q <fis a c'> q q <g bes d'> q q <fis a c'> q q } |
  <g bes d' g'>2\fermata r2 |
  \key g \major
  \tuplet 3/2 4 { <b d' g'>8\mf q q q q q <d' g' b'> q q q q q } |
  \tuplet 3/2 4 { <d' g' b'>8 q q <c' e' g'> q q <e' a' c''> q q <d' fis' a'> q q } |
  \tuplet 3/2 4 { <d' g' b'>8 q q q q q <c' d' fis' a'> q q q q q } |
  <b d' g'>2.\fermata r4 |
  \tuplet 3/2 4 { <b d' g'>8\p q q <c' ees' g'> q q <b d' g'> q q <c' ees' a'> q q } |
  <b d' g'>1\fermata |
}

left = \fixed c {
  \key g \minor \time 4/4 \clef bass
  <g,, g,>2 q | <g,, g,>2 <d, d> | <d, d>2 <g,, g,> |
  <c, c>2 <bes,, bes,> | <f,, f,>2 <g,, g,> | <c, c>4 <d, d> <g,, g,> <d, d> |
  <g,, g,>2 <c, c> | <g,, g,>4 <fis,, fis,> <g,, g,>2 | <c, c>4 <d, d> <g, g> <d, d> |
  <g,, g,>2\fermata r2 |
  \key g \major
  <g,, g,>2 <b,, b,> | <c, c>4 q <a,, a,> <d, d> |
  <g,, g,>2 <d, d> | <g,, g,>2.\fermata r4 |
  <g,, g,>4 <c, c> <g,, g,> <a,, a,> | <g,, g,>1\fermata |
}

\score {
  <<
    \new Staff \with { instrumentName = "Voice" } { \new Voice = "v" \voice }
    \new Lyrics \lyricsto "v" \words
    \new PianoStaff \with { instrumentName = "Piano" } <<
      \new Staff \right
      \new Staff \left
    >>
  >>
  \layout { }
  \midi { }
}
