\version "2.24.0"
% features: piano, classical rondo in G major, 2/4, ornaments on and over the notes (trills, trills with an accidental above, turns, mordents, short trills), fermatas on notes, chords and rests, arpeggio signs beside chords in both hands, grace notes before beats (acciaccaturas, appoggiaturas and two-note slides), Alberti bass, pedal marks under the left hand, hairpins and dynamics between the staves, sforzandi, tremolo strokes on held chords in both hands, accidentals, staff size 19
#(set-global-staff-size 19)
\header {
  title = "Rondo"
  composer = "Partivona test set"
}

global = { \key g \major \time 2/4 }

upper = {
  \global
  d''4\p\trill c''16 b' a' b' |
  \acciaccatura d''8 c''8 b'16 a' g'8 g' |
  a'8\<\turn b'16 c'' d''8 e''\! |
  d''4\fermata r4 |
  e''8\sf d''16 c'' b'8\mordent a' |
  \appoggiatura b'8 a'4 g'8\prall fis' |
  e''4\trill^\markup \teeny \natural d''16 c'' b' a' |
  <b' d'' g''>4\arpeggio\fermata r4\fermata |
  \grace { g'16 a' } b'8\p c''16 d'' e''8 fis'' |
  g''4\trill fis''16 e'' d'' cis'' |
  d''8\sfz a'16 b' \acciaccatura d''8 c''8 b' |
  <fis' a' c''>2:16\> |
  <g' b' d''>2:16\! |
  c''8\turn b'16 a' g'8\sf fis' |
  a'4\trill^\markup \teeny \flat g'16 fis' g' a' |
  <b' d'' g''>4\arpeggio r4 \bar "||"
  b'8\mf\turn c''16 d'' e''8 d'' |
  \acciaccatura fis''8 e''8 d''16 c'' b'4\trill |
  <d'' fis'' a''>4\arpeggio\sf g''8\prall fis'' |
  g''4\trill^\markup \teeny \sharp fis''4 |
  \grace { e''16 fis'' } g''8\p fis''16 e'' d''8 c'' |
  b'8\mordent a'16 g' fis'8 e' |
  <c'' e'' a''>2:16\< |
  <b' d'' g''>2:32\! |
  d''4\fermata \appoggiatura e''8 d''8 c'' |
  b'16 c'' d'' e'' fis''8\sfz g'' |
  a''4\trill g''16 fis'' e'' fis'' |
  <b' d'' g''>4\arpeggio\fermata r4 \bar "|."
}

lower = \fixed c {
  \global \clef bass
  g,8\sustainOn d b, d\sustainOff |
  fis,8 d a, d |
  <c fis>4 <b, g>4 |
  <d fis a>4\fermata r4 |
  c8\sustainOn e g e\sustainOff |
  d8 fis a fis |
  <c e a>2:16 |
  <g, d g>4\arpeggio\fermata r4 |
  g,8\sustainOn d b, d\sustainOff |
  a,8 <e g> a, <e g> |
  d8\sustainOn <fis a> d, <fis a>\sustainOff |
  <d, a, d>2:16 |
  <g, d g>2:32 |
  c8 e d fis |
  c8 ees d fis |
  <g,, g,>4\arpeggio r4 |
  g,8\sustainOn d b, d\sustainOff |
  c8 e g,4 |
  <d fis a>4\arpeggio <d, c>4 |
  <e b>4 <b, dis fis>4 |
  e8\sustainOn b, g, b,\sustainOff |
  d8 fis c fis |
  <a, c e>2:16 |
  <g, b, d>2:16 |
  <fis, a, d>4\fermata d4 |
  g,8 b, a, c |
  d8 fis d, fis |
  <g,, g,>4\arpeggio\fermata r4 |
}

\score {
  \new PianoStaff <<
    \new Staff \upper
    \new Staff \lower
  >>
  \layout { }
  \midi { }
}
