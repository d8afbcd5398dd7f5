\version "2.24.0"
% features: piano, dense chords of four and five notes with accidentals, key of D flat major, clef changes inside a line on the left-hand staff, half and quarter chords, ties
#(set-global-staff-size 20)
\header {
  title = "Chorale in D Flat"
  composer = "Partivona test set"
}

global = { \key des \major \time 4/4 }

rh = \relative c'' {
  \global
  <f des aes>2 <ges ees bes> | <aes f des>4 <bes ges ees> <aes f c> <ges ees c> | <f des aes>2 <ees c aes ges> | <des aes f>1 | \break
  <aes' f des>4 <bes ges des> <c aes ees> <des bes f> | <c a f ees>2 <bes ges d> | <aes f des>4 <g e des bes> <aes f c> <bes g e c> | <c aes f c>1 | \break
  <des bes f des>4 <c aes ees c> <bes ges ees bes> <aes f c aes> | <ges ees bes ges>2 <f des aes f> | <ees c aes ges ees>4 <f des aes f> <ges ees bes ges> <aes f c aes> | <aes ees c aes>1 | \break
  <f des aes>2 <ges ees bes> | <aes f ees c>4 <ges ees c a> <f des bes> <fes ces aes> | <ees ces ges>2 <ees c aes ges> | <des aes f>1 \bar "|."
}
lh = \relative c {
  \global
  \clef bass
  <des aes' f'>2 <ees bes' ges'> | <f aes des>4 <ges bes ees> <aes c f> <aes, aes'> | <des aes' f'>2 <aes ges' c> | <des aes' des>1 |
  \clef treble <des' f aes>4 <ees ges bes> <f aes c> <f bes des> | <f a c>2 \clef bass <g, bes d> | <des aes' f'>4 <c g' e'> <f c' aes'> <c bes' e> | <f c' aes'>1 |
  <bes, f' des'>4 <aes ees' c'> <ges ees' bes'> <f c' aes'> | <ees bes' ges'>2 <des aes' f'> | <aes aes'>4 <bes bes'> <c c'> <des des'> | <aes aes'>1 |
  <des aes' f'>2 <ees bes' ges'> | <aes, aes'>4 <a a'> <bes bes'> <fes' fes'> | <aes, aes'>2 <aes ges'> | <des, des'>1 |
}

\score {
  \new PianoStaff <<
    \new Staff \rh
    \new Staff \lh
  >>
  \layout { }
  \midi { }
}
