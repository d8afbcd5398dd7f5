\version "2.24.0"
% features: art song for voice and piano on three staves, the voice unbeamed (flagged eighths and sixteenths, stems both ways, beams only in slurred melismas), two verses of lyrics, dotted eighth-sixteenth pairs, a tie over a bar line, whole-bar voice rests while the piano plays, piano broken chords in sixteenths crossing from the left-hand staff to the right-hand staff, repeated chords in eighths, octave basses, an arpeggio sign, a key change from E-flat to G major, tempo text, hairpins, fermatas, staff size 16
#(set-global-staff-size 16)
\header {
  title = "Evening Bells"
  composer = "Partivona test set"
}

voice = \fixed c' {
  \key ees \major \time 4/4 \autoBeamOff
  \tempo "Andante con moto"
  R1 | bes4\p g8 aes bes4. c'8 | bes8. aes16 g8 f ees2 | \break
  f4 g8 aes bes4 ees'4 | d'8.[( c'16]) bes8 aes g2 | r4 g8 aes bes4 bes8 bes | \break
  c'4\< c'8 d'\! ees'2~ | ees'4 d'8 c' bes4 r | R1 | \break
  \key g \major b4 a8 g d'4. b8 | c'8[( b a]) g fis8. e16 d4 | e4 fis8 g a4 b8 c' | \break
  d'2.\fermata r4 | b4\< c'8 d' e'4 d'8\! c' | b2 a4. g8 | g1\fermata \bar "|."
}

verseOne = \lyricmode {
  \set stanza = "1."
  When eve -- ning falls the bells are ring -- ing, far o -- ver
  hill and val -- ley, sound -- ing, call -- ing us home from
  field and wood, home from the field.
  Sweet is the sound of the bells at the close of day,
  sweet and low, they ring and they call a -- gain, a -- gain,
  call -- ing home.
}

verseTwo = \lyricmode {
  \set stanza = "2."
  When night is near the stars are shin -- ing, bright o -- ver
  roof and cha -- pel, light -- ing, guid -- ing the way for
  all who roam, all who are far.
  Soft is the light of the stars on the quiet lane,
  soft and still, they shine and they guide us on, a -- gain,
  guid -- ing home.
}

right = \fixed c' {
  \key ees \major \time 4/4
  \change Staff = "down" ees,16[\p bes, ees g \change Staff = "up" bes ees' g' bes']
  \change Staff = "down" ees,16[ bes, ees g \change Staff = "up" bes ees' g' bes'] |
  g16 bes ees' bes g bes ees' bes g16 bes ees' bes g bes ees' bes |
  f16 aes bes aes f aes bes aes g bes ees' bes g bes ees' bes |
  aes16 c' ees' c' aes c' ees' c' g bes ees' bes g bes ees' bes |
  f16 bes d' bes f bes d' bes f aes d' aes f aes d' aes |
  g16 bes ees' bes g bes ees' bes g c' ees' c' g c' ees' c' |
  <aes c' ees'>8\< q q q <aes c' f'> q q q\! |
  <f aes d'>8 q q q <f aes bes d'> q q q |
  \change Staff = "down" d,16[ a, c fis \change Staff = "up" a c' d' fis']
  \change Staff = "down" d,16[ a, c fis \change Staff = "up" a c' d' fis'] |
  \key g \major
  b16 d' g' d' b d' g' d' b d' g' d' b d' g' d' |
  c'16 e' g' e' c' e' g' e' c' fis' a' fis' c' fis' a' fis' |
  b16 e' g' e' b e' g' e' a d' fis' d' a d' fis' d' |
  <c' d' fis' a'>2.\arpeggio\fermata r4 |
  <b d' g'>4 q <c' e' g'> <c' ees' fis' a'> |
  <b d' g'>2 <a c' d' fis'>2 |
  <g b d' g'>1\fermata |
}

left = \fixed c {
  \key ees \major \time 4/4 \clef bass
  s1 |
  <ees, ees>2 q | <bes,, bes,>2 <ees, ees> | <aes,, aes,>2 <ees, ees> |
  <bes,, bes,>2 q | <ees, ees>2 <c, c> |
  aes,4 <c ees aes> aes, <c ees aes> | bes,,4 <d f aes> bes,, <d f aes> |
  s1 |
  \key g \major
  <g,, g,>2 q | <c, c>2 <d, d> | <e, e>2 <d, d> |
  <d, d>2.\fermata r4 | <g, d>2 <c g>4 <a, ees> | <d, d>2 <d, a, c>2 | <g,, g,>1\fermata |
}

\score {
  <<
    \new Staff \with { instrumentName = "Voice" } { \new Voice = "v" \voice }
    \new Lyrics \lyricsto "v" \verseOne
    \new Lyrics \lyricsto "v" \verseTwo
    \new PianoStaff \with { instrumentName = "Piano" } <<
      \new Staff = "up" \right
      \new Staff = "down" \left
    >>
  >>
  \layout { }
  \midi { }
}
