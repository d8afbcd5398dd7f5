\version "2.24.0"
% features: song for voice and piano on three staves with chord names above the voice (sevenths, minor, a slash chord, two chords in a bar), lyrics under the voice, dotted quarters and eighth pairs in the voice, the piano right hand in three-note chords in quarters and eighths, a four-note final chord, a left hand of bass notes in halves and quarters, voice and piano rests together, fermata, staff size 18
#(set-global-staff-size 18)
\header {
  title = "Down by the Water"
  composer = "Partivona test set"
}

global = { \key g \major \time 4/4 }

harmonies = \chordmode {
  g1 e:m c d:7 g b:m c d
  e:m c g/b a2:m7 d:7 g1 c d:7 g
}

voice = \fixed c' {
  \global \autoBeamOff
  b4 b8 a g4 d | e4 g8 fis e2 | c'4 c'8 b a4 g | fis2. r4 |
  d'4 d'8 c' b4 g | fis4 a8 g fis4 d | e4 g c' e' | d'2. r4 |
  e'4. d'8 b4 g | c'4 e'8 d' c'4 a | b4 d'8 c' b4 g | a4 c'8 b a4 fis |
  g4 b d' g' | e'4. d'8 c'4 e' | d'4 c'8 a fis4 a | g1\fermata \bar "|."
}

words = \lyricmode {
  Down by the wa -- ter lan -- terns a -- glow,
  boats on the ri -- ver slow.
  Call me a -- gain when night -- birds are sing -- ing,
  far from the shore, home.
  Stars on the tide, wind in the wil -- lows,
  all of the ways we walked in the sum -- mer,
  sing it a -- gain, soft as the light,
  down by the wa -- ter home.
}

right = \fixed c' {
  \global
  <d g b>4\p <d g b>8 <d g b> <d g b>4 <d g b> | <e g b>4 <e g b>8 <e g b> <e g b>2 |
  <e g c'>4 <e g c'>8 <e g c'> <e a c'>4 <e g c'> | <fis a c'>2. r4 |
  <g b d'>4 <g b d'>8 <g b d'> <g b d'>4 <d g b> | <d fis b>4 <d fis b>8 <d fis b> <d fis b>4 <d fis b> |
  <e g c'>4 <e g c'> <g c' e'> <g c' e'> | <fis a d'>2. r4 |
  <g b e'>4.\mf <g b e'>8 <e g b>4 <e g b> | <e g c'>4 <g c' e'>8 <g c' e'> <e g c'>4 <e a c'> |
  <d g b>4 <d g d'>8 <d g c'> <d g b>4 <d g> | <c e a>4 <c e a>8 <c e a> <c fis a>4 <c fis a> |
  <d g b>4 <g b d'> <b d' g'> <b d' g'> | <g c' e'>4. <g b d'>8 <e g c'>4 <g c' e'> |
  <fis a d'>4 <fis a c'>8 <fis a> <d fis c'>4 <d fis a> | <b, d g b>1\fermata |
}

left = \fixed c {
  \global \clef bass
  g,2 d4 g, | e,2 b,4 e, | c2 g,4 c | d2. r4 |
  g,2 b,4 d | b,2 fis4 b, | c2 e4 g | d2. r4 |
  e2 b,4 e | c2 g,4 c | b,2 g,4 b, | a,2 d4 d, |
  g,2 d4 b, | c2 e4 c | d2 a,4 fis, | g,1\fermata |
}

\score {
  <<
    \new ChordNames \harmonies
    \new Staff \with { instrumentName = "Voice" } { \new Voice = "v" \voice }
    \new Lyrics \lyricsto "v" \words
    \new PianoStaff \with { instrumentName = "Piano" } <<
      \new Staff \right
      \new Staff \left
    >>
  >>
  \layout { }
  \midi { \context { \ChordNames \remove "Note_performer" } }
}
