\version "2.24.0"
% features: piano, chordal prelude in 4/4 in A-flat major (four flats), four- and five-note chords in both hands on quarters, halves, dotted quarters and a whole, dotted eighth-sixteenth pairs of chords, accidentals inside chords (naturals, a flat-flat key step spelled as F-flat, sharps absent), chords reaching ledger lines below the bass staff, hairpins, slurs over two chords, dynamics, a fermata over both hands, staff size 19
#(set-global-staff-size 19)
\header {
  title = "Prelude in Chords"
  composer = "Partivona test set"
}

global = { \key aes \major \time 4/4 }

upper = \fixed c' {
  \global
  <aes c' ees' aes'>4\p\< <aes des' f' aes'>4 <g bes ees' g'>8. <aes c' ees' aes'>16 <bes des' ees' g' bes'>4\! |
  <aes c' ees' aes'>2 <c' ees' f' aes' c''>4.( <bes des' f' bes'>8) |
  <g bes des' ees' g'>4\> <aes c' ees' aes'>8. <g bes des' g'>16 <f aes des' f'>4 <ees g bes ees'>4\! |
  <ees aes c' ees'>2. r4 |
  <f aes des' f'>4\mf <fes aes des' fes'>8. <ees aes c' ees'>16 <d f aes bes d'>4 <ees g bes des' ees'>4 |
  <c' ees' aes' c''>4 <des' f' bes' des''>8. <c' ees' aes' c''>16 <b d' f' aes' b'>2 |
  <c' ees' g' c''>4\< <c' e' g' bes' c''>4 <c' f' aes' c''>8. <des' f' aes' des''>16 <d' f' aes' bes' d''>4\! |
  <ees' g' bes' ees''>2\f <des' ees' g' bes' des''>2 |
  <c' ees' aes' c''>4\> <bes des' f' bes'>8. <aes c' ees' aes'>16 <g bes ees' g'>4 <aes c' f' aes'>4\! |
  <f aes des' f'>4.( <ees aes c' ees'>8) <d f aes d'>8. <ees g bes ees'>16 <ees g bes des'>4 |
  <c ees aes c'>2\p\> <des f aes des'>4 <des ees g bes des'>4\! |
  <c ees aes c'>1\fermata \bar "|."
}

lower = \fixed c {
  \global \clef bass
  <aes,, aes, ees aes>4 <des, des f aes>4 <ees, ees g bes>4 <ees, bes, des g>4 |
  <aes,, aes, c ees>2 <f, c f aes>4.( <bes,, f bes des'>8) |
  <ees, ees g bes>4 <aes,, aes, ees>4 <des, des aes>4 <ees, ees g>4 |
  <aes,, ees, aes, c ees>2. r4 |
  <des, des f aes>4 <des, des fes aes>4 <bes,, bes, f aes>4 <ees, ees g des'>4 |
  <aes,, aes, ees aes>4 <g,, g, ees g>4 <f,, f, d aes>2 |
  <c, c g>4 <c, c e bes>4 <f, f c'>4 <bes,, bes, f aes>4 |
  <ees, ees bes ees'>2 <ees, bes, des g>2 |
  <aes, c ees aes>4 <des, f bes>4 <ees, g bes ees'>4 <f, c f aes>4 |
  <des, des aes>4.( <c, c aes>8) <bes,, bes, f>8. <ees, ees g>16 <ees, bes, g>4 |
  <aes,, aes, ees aes>2 <des, des f aes>4 <ees, ees g bes>4 |
  <aes,, ees, aes, c ees>1\fermata |
}

\score {
  \new PianoStaff <<
    \new Staff \upper
    \new Staff \lower
  >>
  \layout { }
  \midi { }
}
