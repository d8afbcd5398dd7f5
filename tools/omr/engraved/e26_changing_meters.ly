\version "2.24.0"
% features: time signature changes between 5/4, 3/4, 7/8 and 2/4, a key change with naturals in the middle of a line, accidentals, dynamics, fermata, staff size 20
#(set-global-staff-size 20)
\header {
  title = "Shifting Fields"
  composer = "Partivona test set"
}

tune = \fixed c' {
  \key g \major
  \time 5/4
  g4\mp a b d' c' | b4 a g2 a4 | \time 3/4 b4 c' d' | e'2 d'4 | \break
  \time 7/8 e'8\mf d' c' b4 a | g8 a b c'4 d' | \time 2/4 e'4 fis' | g'2 | \break
  \time 3/4 g'4 fis' e' | d'2 c'4 | \key f \major bes4 a g | f2. | \time 2/4 a4 b | \break
  c'4 bes | \time 5/4 a4\p g f g a | \time 7/8 bes8 a g f4 e | \time 3/4 f2.\fermata \bar "|."
}

\score {
  \new Staff \tune
  \layout { }
  \midi { }
}
