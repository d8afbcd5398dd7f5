\version "2.24.0"
% features: piano barcarolle in G major (one sharp), 6/8 then 9/8 then 2/4 then 6/8, duplets and quadruplets of eighths in a dotted quarter with a printed 2 or 4, some under a beam only, some with a bracket over the beam, a duplet of quarters over two beats with its bracket, dotted eighth-sixteenth-eighth figures in both hands, a 2/4 passage of triplet sixteenths against plain eighths, a left hand in broken-chord eighths with a duplet of its own, dynamics, staff size 19
#(set-global-staff-size 19)
\header {
  title = "Barcarolle"
  composer = "Partivona test set"
}

global = { \key g \major \time 6/8 }

upper = \fixed c' {
  \global
  d'8.\p e'16 d'8 g'4 b'8 |
  \tuplet 2/3 { a'8 g' } \tuplet 2/3 { fis'8 e' } |
  d'8. e'16 fis'8 g'8. a'16 b'8 |
  \tuplet 4/3 { a'8 g' fis' e' } d'4. |
  d'4. r4. |
  \time 9/8
  b'8.\mf c''16 b'8 a'8. b'16 a'8 g'4 fis'8 |
  \once \override TupletBracket.bracket-visibility = ##t \tuplet 2/3 { e'8 fis' }
  \tuplet 2/3 { g'8 a' } b'4. |
  \once \override TupletBracket.bracket-visibility = ##t \tuplet 4/3 { c''8 b' a' g' }
  fis'8. g'16 a'8 \tuplet 2/3 { b'8 g' } |
  \tuplet 2/3 { d''4 c'' } b'4. |
  \time 6/8
  a'8. b'16 a'8 \once \override TupletBracket.bracket-visibility = ##t \tuplet 4/3 { g'8 fis' e' d' } |
  e'4. r4. |
  \time 2/4
  \tuplet 3/2 8 { g'16 a' b' c'' b' a' g' fis' g' a' g' fis' } |
  \tuplet 3/2 8 { e'16 fis' g' a' b' c'' } d''8 r8 |
  \tuplet 3/2 8 { b'16 a' g' fis' g' a' } b'4 |
  \time 6/8
  d''8.\p c''16 b'8 \tuplet 2/3 { a'8 fis' } |
  g'4. r4. \bar "|."
}

lower = \fixed c {
  \global \clef bass
  g,8 d b d' b d | c8 g e' d, a fis' | g,8 d b c g e' | d8 a fis' d,4. | g,8 d b g,4. |
  \time 9/8
  e,8 b, g a, e c' d a fis' | c8 g e' e, b, g g, d b | a,8 e c' d a fis' g, d b |
  c8 g e' d a c' g,4. |
  \time 6/8
  d8 a fis' \once \override TupletBracket.bracket-visibility = ##t \tuplet 2/3 { d,8 a, } |
  a,8. b,16 c8 a,4. |
  \time 2/4
  g,8 d g b | c8 g e' g | d8 a d,4 |
  \time 6/8
  d8 a fis' d a c' | g,4. <g,, g,>4. |
}

\score {
  \new PianoStaff <<
    \new Staff \upper
    \new Staff \lower
  >>
  \layout { }
  \midi { }
}
