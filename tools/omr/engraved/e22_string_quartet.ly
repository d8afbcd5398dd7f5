\version "2.24.0"
% features: string quartet on four staves, alto clef in the viola, double stops, pizz. and arco texts, triplet eighths in one part against dotted eighths in another, whole-bar rests in one part while the others play, rehearsal marks, dynamics, fermatas, staff size 16
#(set-global-staff-size 16)
\header {
  title = "Quartet Movement"
  composer = "Partivona test set"
}

global = { \key g \major \time 3/4 }

violinI = \fixed c'' {
  \global
  b,4\mf d g | fis4. e8 d4 | c4 b, a, | \break
  b,2. | \mark \default d4\f e fis | g2 d4 | \break
  e4 c a, | d2 r4 | \mark \default r4 g,8\p a, b, c | \break
  \tuplet 3/2 { d8 e fis } g4 d | \tuplet 3/2 { e8 fis g } a4 fis | g4 r r | \break
  d4 c b, | a,4 fis4. e8 | <b, g>2.\fermata \bar "|."
}

violinII = \fixed c'' {
  \global
  g,4\mf b, d | d4 a, fis, | e,4 g, fis, |
  <d, g,>2. | r4 a, a, | b,2 b,4 |
  c4 e, e, | fis,2 r4 | g,4\p r r |
  b,4. a,8 b,4 | c4. b,8 a,4 | b,4 r r |
  b,4 a, g, | fis,4 a,2 | <d, b,>2.\fermata |
}

viola = \fixed c' {
  \global
  \clef alto
  d4\mf d d | a,4 a, a, | e4 d d |
  d2. | R2.*2 |
  g4\f g e | a,2 r4 | d4\p^"pizz." d d |
  d8.^"arco" e16 d4 d | e8. fis16 e4 d | d4 r r |
  d4^"pizz." d d | d2^"arco" c4 | <b, g>2.\fermata |
}

cello = \fixed c {
  \global
  \clef bass
  g,4\mf^"pizz." g, g, | d4 d d | c4 g, d |
  g,2. | d2\f^"arco" d4 | g,2 b,4 |
  c4 c a, | d4 d, r4 | g,2\p r4 |
  g,2 b,4 | a,2 d4 | g,4 r r |
  g,4 fis, g, | d2 d4 | <g, d>2.\fermata |
}

\score {
  \new StaffGroup <<
    \new Staff \with { instrumentName = "Violin I" } \violinI
    \new Staff \with { instrumentName = "Violin II" } \violinII
    \new Staff \with { instrumentName = "Viola" } \viola
    \new Staff \with { instrumentName = "Cello" } \cello
  >>
  \layout { }
  \midi { }
}
