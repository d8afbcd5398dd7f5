\version "2.24.0"
% features: piano, octave lines, an 8va over a right-hand run within a system, an 8va over a right-hand run that crosses a system break, an 8vb under the left hand within a system and another that crosses a system break, a second 8va crossing a break over chords in thirds, quarters, eighths and halves, two-note chords, dynamics, staff size 18, four bars to a system, the marking as LilyPond prints it (an 8 alone, again at the start of a continued line)
#(set-global-staff-size 18)
\header {
  title = "Bells in the Tower"
  composer = "Partivona test set"
}

global = { \key g \major \time 4/4 }

upper = \fixed c' {
  \global
  d'4\mp b8 c' d'4 g' | \ottava #1 g'8 a' b' c'' d''4 b' | a'8 g' fis' e' d'2 \ottava #0 | b4 c'8 d' \ottava #1 e'4 fis'4 | \break
  g'8 a' b' g' d''4 c''8 b' | a'4 fis' d'2 \ottava #0 | g4 a8 b c'4 e' | d'2 b | \break
  c'4\mf e'8 g' c''4 b' | a'8 g' fis' g' a'2 | b4 d'8 g' b'4 \ottava #1 <b' d''>4 | <a' c''>4 <g' b'> <fis' a'>2 | \break
  <g' b'>4 <a' c''>8 <b' d''> <c'' e''>4 <b' d''> | <a' c''>2 <fis' a'> \ottava #0 | d'4\p c'8 b a4 fis | g1 \bar "|."
}

lower = \fixed c {
  \global \clef bass
  g,4 d g d | g,4 d b d | c4 g a, d | g,4 d g d |
  g,4 d g d | d4 a fis d | \ottava #-1 e,8 g, b, e, c,4 a,, | g,,8 b,, d, g, \ottava #0 g2 | \break
  c4 g e g | d4 a c a | g4 d \ottava #-1 g,, b,,8 d, | c,4 e, d,2 |
  g,,4 d, c, a,,8 fis,, \ottava #0 | d4 a d2 | g4 d c d | <g, d>1 |
}

\score {
  \new PianoStaff <<
    \new Staff \upper
    \new Staff \lower
  >>
  \layout { }
  \midi { }
}
