\version "2.24.0"
% features: piano, waltz in 3/4 in F major, a left hand of oom-pah-pah (a bass note and two after-beat chords of two or three notes), a melody with acciaccaturas, appoggiaturas and pairs of grace sixteenths before half notes and quarters, dotted halves, a dotted quarter and eighths, a bar ending in a quarter rest, a final octave on ledger lines below the bass staff, dynamics, fermata, staff size 17
#(set-global-staff-size 17)
\header {
  title = "Little Waltz in F"
  composer = "Partivona test set"
}

global = { \key f \major \time 3/4 }

upper = \fixed c' {
  \global
  c'2\p a4 | f4 a \acciaccatura d'8 c'4 | \appoggiatura e'8 d'2 bes4 | g2. |
  \acciaccatura a8 g4 bes d' | c'4 e g | \appoggiatura bes8 a2 g4 | f2. |
  a4\mf c' f' | \acciaccatura f'8 e'2 d'4 | c'4 bes a | \grace { a16 bes } c'2. |
  d'4 f' d' | \appoggiatura d'8 c'2 a4 | bes4 g e | f2 r4 |
  f'4.\f e'8 d' c' | bes4 d' bes | a4. g8 f a | \acciaccatura a8 g2. |
  c'4\p a f | \appoggiatura c'8 bes2 g4 | \grace { f16 g } a4 g e | f2.\fermata \bar "|."
}

lower = \fixed c {
  \global \clef bass
  f,4 <a c'> <a c'> | c4 <a c'> <a c'> | bes,4 <bes d'> <bes d'> | c4 <g bes> <g bes> |
  e,4 <g bes c'> <g bes c'> | c4 <g c'> <g c'> | c4 <g bes> <g bes> | f,4 <a c'> <a c'> |
  f,4 <a c'> <a c'> | c4 <g c'> <g c'> | a,4 <f c'> <f c'> | f,4 <a c'> <a c'> |
  bes,4 <f bes d'> <f bes d'> | a,4 <f a c'> <f a c'> | c4 <g bes c'> <g bes c'> | f,4 <a c'> r |
  bes,4 <f bes d'> <f bes d'> | g,4 <g bes d'> <g bes d'> | c4 <f a c'> <f a c'> | c4 <e g c'> <e g c'> |
  f,4 <a c'> <a c'> | g,4 <g bes> <g bes> | c4 <g bes> <g bes> | <f,, f,>2.\fermata |
}

\score {
  \new PianoStaff <<
    \new Staff \upper
    \new Staff \lower
  >>
  \layout { }
  \midi { }
}
