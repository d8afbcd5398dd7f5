\version "2.24.0"
% features: song for voice and piano on three staves in 12/8, B-flat major, two verses of lyrics under the voice, a segno, "To Coda" and "D.S. al Coda" texts and a coda after a double bar, dotted quarters and dotted halves, dotted eighth-sixteenth-eighth figures in the voice and the left hand, the right hand in beamed groups of three eighths (broken chords), whole-bar rests of 12/8 in the voice, a chord and fermatas in the last bar, tempo text, dynamics and hairpins, staff size 17
#(set-global-staff-size 17)
\header {
  title = "By the Evening Fire"
  composer = "Partivona test set"
}

global = { \key bes \major \time 12/8 }

voice = \fixed c' {
  \global
  \tempo "Gently flowing"
  \autoBeamOff
  R1. | R1. |
  \textMark \markup \musicglyph "scripts.segno"
  f4.\mp bes8. c'16 d'8 c'4. bes4 r8 | a4. g8. a16 bes8 f2. |
  g4 a8 bes4 c'8 d'4. c'4 bes8 | a2. r4. f4 g8 |
  bes4.\< d'8. c'16 bes8 ees'4.\! d'4 c'8 | bes4. a8. g16 a8 bes2.
  \textEndMark \markup { \small "To Coda" \musicglyph "scripts.coda" } |
  c'4. c'8. d'16 ees'8 d'4. c'4 a8 | bes2. r4. r4.
  \textEndMark \markup \italic "D.S. al Coda" \bar "||"
  \break
  \textMark \markup \musicglyph "scripts.coda"
  d'4.\p c'8. bes16 c'8 d'4. f'4. | ees'4. d'8. c'16 a8 g2. | bes2.\fermata r2. \bar "|."
}

verseOne = \lyricmode {
  When the eve -- ning light is fad -- ing on the hill,
  and the swal -- lows turn a -- way home, my love,
  all the riv -- er sings its slow song a -- cross the still
  wa -- ter, and the long day is done.
  Rest now, my dear -- est one, sleep un -- til the dawn comes.
}

verseTwo = \lyricmode {
  When the win -- ter winds are blow -- ing through the pines,
  and the snow lies soft and white on the road,
  I will light the lamp and wait for you by the fire
  un -- til you come home to me here.
}

right = \fixed c' {
  \global
  d8\p f bes d f bes c f a c f a | d8 g bes d g bes c ees a c ees a |
  d8 f bes d f bes d f bes d f bes | c8 f a c f a d f bes d f bes |
  ees8 g bes ees g bes d f bes d f bes | c8 f a c f a c ees a c ees a |
  d8\mf f bes d f bes ees g bes ees g bes | d8 f bes d f bes c f a c f a |
  c8 ees g c ees g c f a c f a | d8 f bes d f bes <d f bes>4. r4. |
  d8\p f bes d f bes d g bes d g bes | c8 ees g c ees g c ees a c ees a |
  <d f bes>2.\fermata r2. |
}

left = \fixed c {
  \global \clef bass
  bes,2. f,2. | g,2. f,4. f8. ees16 f8 |
  bes,4. f4. bes,4. d4. | f,4. c4. bes,2. |
  ees4. bes,4. bes,2. | f,2. f,4. ees8. d16 c8 |
  bes,2. ees2. | f2. f,2. |
  c2. f,2. | bes,2. bes,4. r4. |
  bes,2. g,2. | c2. f,2. |
  bes,,2.\fermata r2. |
}

\score {
  <<
    \new Staff \new Voice = "v" \voice
    \new Lyrics \lyricsto "v" \verseOne
    \new Lyrics \lyricsto "v" \verseTwo
    \new PianoStaff <<
      \new Staff \right
      \new Staff \left
    >>
  >>
  \layout { }
  \midi { }
}
