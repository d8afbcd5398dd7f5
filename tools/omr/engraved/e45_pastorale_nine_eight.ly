\version "2.24.0"
% features: piano, pastorale in 9/8 in D major, dotted quarters, quarter-eighth pairs and beamed groups of three eighths in the right hand, parallel thirds as two-note chords in dotted quarters and quarter-eighth pairs, a left hand of broken chords in groups of three eighths with dotted quarters and octaves on ledger lines below the bass staff, a right-hand rest of a dotted quarter, a final dotted half with a dotted quarter rest, dynamics, fermata, staff size 20
#(set-global-staff-size 20)
\header {
  title = "Pastorale"
  composer = "Partivona test set"
}

global = { \key d \major \time 9/8 }

upper = \fixed c' {
  \global
  fis'4.\p e'4 d'8 a4. | b4 cis'8 d'4 e'8 fis'4. | g'4. fis'8 e' d' e'4. | a4. r4. d'4. |
  fis'8 g' a' b'4 a'8 g'4 fis'8 | e'4. d'8 cis' b a4. | d'4\mf e'8 fis'4 g'8 a'4. | b'4. a'8 g' fis' e'4. |
  <d' fis'>4. <cis' e'>4 <b d'>8 <a cis'>4. | <b d'>4 <cis' e'>8 <d' fis'>4 <e' g'>8 <fis' a'>4. |
  g'8\p fis' e' d'4 cis'8 b4 cis'8 | d'2.\fermata r4. \bar "|."
}

lower = \fixed c {
  \global \clef bass
  d,8 a, fis a, fis d d,4. | g,8 d b d a fis d,8 a, d | e,8 b, g a, e cis' a,4. | d8 a fis d,4. <d, a,>4. |
  d8 a fis g,8 d b g,4 d8 | a,8 e cis' d8 a fis a,4. | d,8 a, fis g,8 d b d8 a fis | g,8 d b d8 a fis a,8 e cis' |
  <d, d>4. <a,, a,>4. <d, d>4. | g,8 d b a,8 e cis' d8 a fis |
  e,8 b, g a,8 e g a,4 g8 | <d, a, fis>2.\fermata r4. |
}

\score {
  \new PianoStaff <<
    \new Staff \upper
    \new Staff \lower
  >>
  \layout { }
  \midi { }
}
