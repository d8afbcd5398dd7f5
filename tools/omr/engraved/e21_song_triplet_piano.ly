\version "2.24.0"
% features: song for voice and piano on three staves, lyrics under the voice, the piano right hand in triplet eighths while the voice sings plain eighths and dotted eighth-sixteenth pairs, triplet numbers left off in the last system, pickup, fermata, dynamics, staff size 17
#(set-global-staff-size 17)
\header {
  title = "By the Millstream"
  composer = "Partivona test set"
}

global = { \key d \major \time 4/4 }

voice = \fixed c'' {
  \global
  \partial 4 a,4 |
  d4 d8 e fis4 e8 d | e4 cis a,2 | b,4 b,8 cis d4 e | \break
  fis2 e4 r | a4 a8 g fis4 e8 d | g4 fis8 e e2 | \break
  r4 b,8 cis d4 d | cis4 b,8 a, b,4 cis | d2. r4 | \break
  a4. b8 a8. g16 fis8. e16 | d8. e16 fis8. g16 a4 a | b4 a8. g16 fis2 | \break
  fis4 fis8 e d4 fis | e4 d8 cis b,4 a, | d1\fermata \bar "|."
}

words = \lyricmode {
  Down by the mill -- stream the wa -- ter is clear,
  o -- ver the stones it runs sing -- ing,
  I hear the wheel turn -- ing and call -- ing me here,
  call -- ing me home, and the bells are
  sound -- ing a -- far the deep bells of the old town, ring -- ing a -- gain,
  ring -- ing,
  the bells are ring -- ing, bring -- ing us home.
}

right = \fixed c' {
  \global
  \partial 4 r4 |
  \tuplet 3/2 4 { d8\p fis a d fis a d fis a d fis a } |
  \tuplet 3/2 4 { cis8 e a cis e a cis e a cis e a } |
  \tuplet 3/2 4 { d8 g b d g b d fis a d fis a } |
  \tuplet 3/2 4 { cis8 e a cis e a cis e g cis e g } |
  \tuplet 3/2 4 { d8\mf fis a d fis a d fis a d fis a } |
  \tuplet 3/2 4 { d8 g b d g b cis e a cis e a } |
  \tuplet 3/2 4 { d8 fis b d fis b d fis a d fis a } |
  \tuplet 3/2 4 { cis8 e a cis e a d fis b cis e g } |
  \tuplet 3/2 4 { d8 fis a d fis a d fis a a, d fis } |
  \tuplet 3/2 4 { d8 fis a d fis a d fis a cis e a } |
  \tuplet 3/2 4 { d8 fis a d fis a d fis a d fis a } |
  \tuplet 3/2 4 { d8 g b d g b d fis a d fis a } |
  \omit TupletNumber
  \tuplet 3/2 4 { d8\p fis a d fis a d fis a d fis a } |
  \tuplet 3/2 4 { d8 g b d g b cis e a cis e g } |
  <d fis a>1\fermata |
}

left = \fixed c {
  \global
  \clef bass
  \partial 4 r4 |
  d2 a, | a,2 e | g,2 d | a,2 a, |
  d2 fis | g2 a | b,2 d | a,2 a, |
  d2 d | d2 a, | d2 fis | g2 d |
  d2 fis | g2 a, | d1\fermata |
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
