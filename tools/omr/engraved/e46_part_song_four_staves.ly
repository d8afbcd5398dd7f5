\version "2.24.0"
% features: part song for four voices on four staves (soprano, alto, tenor in treble clef with an 8 below, bass), lyrics under every staff, a pickup quarter and a last bar that completes it, passing eighths in single voices while the others hold quarters, half and dotted half notes, notes on ledger lines, key of F major, fermata, staff size 16
#(set-global-staff-size 16)
\header {
  title = "Morning Song"
  composer = "Partivona test set"
}

global = { \key f \major \time 4/4 \partial 4 }

sop = \fixed c' {
  \global
  c'4 | f'4 e'8 d' c'4 a | bes4 a g2 | a4 c' d' c'8 bes | a2. c'4 |
  d'4 c' bes a | g4 a8 bes c'2 | f'4 e' d' c' | c'2. c'4 |
  a4 bes c' f | e4 f8 g a4 bes | a4 g f e | f2.\fermata \bar "|."
}

alto = \fixed c' {
  \global
  g4 | a4 g8 f f4 f | f4 f e2 | f4 a bes a8 g | f2. f4 |
  f4 f f f | e4 f8 g g2 | a4 g f g | e2. e4 |
  f4 f f d | c4 c8 e f4 d | f4 e d c | c2.\fermata \bar "|."
}

tenor = \fixed c {
  \global \clef "treble_8"
  c'4 | c'4 c' a c' | d'4 c' c'2 | c'4 c' bes c' | c'2. a4 |
  bes4 c' d' c' | c'4 a8 bes c'2 | c'4 c' a bes | g2. g4 |
  c'4 bes a a | g4 a8 bes c'4 bes | c'4 bes a g | a2.\fermata \bar "|."
}

bass = \fixed c {
  \global \clef bass
  c4 | f4 c d a, | bes,4 f, c2 | f4 f bes, f | f2. f4 |
  bes,4 a, g, f, | c4 a,8 g, c2 | f4 c d e | c2. c4 |
  f4 g a d | c4 a,8 g, f,4 bes, | c4 c c c | f,2.\fermata \bar "|."
}

words = \lyricmode {
  The morn -- ing comes with light and fills the val -- ley, and the birds
  sing, the riv -- er runs in sil -- ver to the sea, and all the fields, the
  fields are green and glad -- ness is a -- round, so sing we now, all.
}

\score {
  <<
    \new ChoirStaff <<
      \new Staff \with { instrumentName = "S" } { \new Voice = "s" \sop }
      \new Lyrics \lyricsto "s" \words
      \new Staff \with { instrumentName = "A" } { \new Voice = "a" \alto }
      \new Lyrics \lyricsto "a" \words
      \new Staff \with { instrumentName = "T" } { \new Voice = "t" \tenor }
      \new Lyrics \lyricsto "t" \words
      \new Staff \with { instrumentName = "B" } { \new Voice = "b" \bass }
      \new Lyrics \lyricsto "b" \words
    >>
  >>
  \layout { }
  \midi { }
}
