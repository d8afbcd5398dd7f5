\version "2.24.0"
% features: art song for voice and piano on three staves in E minor, 4/4, lyrics under the voice, the voice in beamed and flagged eighths and quarters (a dotted quarter, a rest of an eighth after a half) against the piano right hand in triplet eighths as broken chords with a printed 3 on every group, the left hand in halves and quarters, staff size 18
#(set-global-staff-size 18)
\header {
  title = "Across the Moor"
  composer = "Partivona test set"
}

global = { \key e \minor \time 4/4 }

voice = \fixed c' {
  \global
  r2 r8 b8 e' fis' | g'4 fis'8 e' b4 b8 c' | d'4 c'8 b a4. r8 |
  a8 b c' d' e'4 d'8 c' | b2 r8 b8 e' g' | b'4 a'8 g' fis'4 e'8 dis' |
  e'4 fis'8 g' fis'4. e'8 | e'2. r4 \bar "|."
}

words = \lyricmode {
  The wind is
  cold a -- cross the moor, the
  light is fad -- ing fast;
  I walk the road I walked
  be -- fore, and all
  the years are gone at last,
  where the heath is grey,
  home.
}

right = \fixed c' {
  \global
  \tuplet 3/2 4 { e8\p g b e' b g e g b e' b g } |
  \tuplet 3/2 4 { e8 g b e' b g dis fis b dis fis b } |
  \tuplet 3/2 4 { d8 fis a d' a fis c e a c' a e } |
  \tuplet 3/2 4 { c8 e a c' a e c e g b, e g } |
  \tuplet 3/2 4 { dis8 fis b dis' b fis e g b e' b g } |
  \tuplet 3/2 4 { e8 g b e a c' dis fis b dis fis a } |
  \tuplet 3/2 4 { e8 g b e g c' dis fis a dis fis b } |
  <e g b>2. r4 |
}

left = \fixed c {
  \global \clef bass
  e,2 b,2 | e2 b,2 | d2 a,2 | a,4 e c2 |
  b,2 e2 | e4 c b,2 | c2 b,2 | e,2. r4 |
}

\score {
  <<
    \new Staff = "voice" \with { instrumentName = "Voice" } \new Voice = "v" \voice
    \new Lyrics \lyricsto "v" \words
    \new PianoStaff \with { instrumentName = "Piano" } <<
      \new Staff \right
      \new Staff \left
    >>
  >>
  \layout { }
  \midi { }
}
