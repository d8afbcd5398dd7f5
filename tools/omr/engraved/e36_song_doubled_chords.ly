\version "2.24.0"
% features: song for voice and piano on three staves, the voice unbeamed, the piano right hand doubling the voice in chords of three and four notes with accidentals (sharps, naturals), chords reaching below the treble staff on ledger lines, left-hand octaves in halves and quarters, a sharp and a natural on the same chord step in one bar, rests in the voice and the piano together, hairpins, fermata, staff size 17
#(set-global-staff-size 17)
\header {
  title = "The Ferryman"
  composer = "Partivona test set"
}

global = { \key d \minor \time 4/4 }

voice = \fixed c' {
  \global \autoBeamOff
  d'4 a f8 g a4 | bes4 a8 g fis4 g | a4. bes8 a4 g | f2 e4 r |
  a4 cis' d' e' | f'4. e'8 d'4 cis' | d'4 bes g e | a2. r4 |
  f'4 e'8 d' c'4 bes | a4 gis8 a b4 cis' | d'4 a bes g8 e | d1\fermata \bar "|."
}

words = \lyricmode {
  Dark is the wa -- ter, cold is the tide,
  o -- ver the ri -- ver the fer -- ry -- man rows;
  lan -- terns are burn -- ing on the far side,
  where the wind goes, where the dark wa -- ter flows, home.
}

right = \fixed c' {
  \global
  <f a d'>4 <d f a> <a, d f>8 <bes, d g> <cis e a>4 |
  <d g bes>4 <d f a>8 <bes, d g> <a, c fis>4 <bes, d g> |
  <cis e a>4. <d g bes>8 <cis e a>4 <bes, e g> |
  <a, d f>2 <a, cis e>4 r |
  <cis e a>4\< <e g cis'> <f a d'> <g bes e'> |
  <a d' f'>4.\! <g cis' e'>8 <f a d'>4 <e g cis'> |
  <f bes d'>4 <d g bes> <bes, d g> <bes, cis e> |
  <a, cis e a>2. r4 |
  <a c' f'>4 <g c' e'>8 <f bes d'> <e g c'>4 <d f bes> |
  <c f a>4 <b, d gis>8 <c e a> <d f b>4 <e g cis'> |
  <f a d'>4 <d f a> <d g bes> <bes, d g>8 <bes, cis e> |
  <d f a d'>1\fermata |
}

left = \fixed c {
  \global \clef bass
  <d, d>2\p <f, f>4 <a, a> | <g, g>2 <d, d> | <a, a>2. <g, g>4 | <a, a>2 <a,, a,>4 r |
  <a, a>2 <d d'>4 <bes, bes> | <a, a>2 <a, a>4 <a, a> | <g, g>2 <g, g>4 <a, a> | <a,, a,>2. r4 |
  <d d'>2\mf <c c'>4 <bes, bes> | <a, a>4 <e e'> <gis, gis>2 | <f, f>4 <fis, fis> <g, g> <a, a> | <d, d>1\fermata |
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
