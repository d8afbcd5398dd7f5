\version "2.24.0"
% features: piano, barcarolle in 6/8 in A major, the right hand in two voices with eighth rests inside the beat in both voices, dotted quarters, quarter-eighth pairs, a dotted eighth-sixteenth-eighth figure and sixteenths inside a beamed group of three, a tie across the bar, a left hand of beamed eighths mixed with quarters, dotted quarters and rests, a natural, dynamics, fermata, staff size 19
#(set-global-staff-size 19)
\header {
  title = "Barcarolle"
  composer = "Partivona test set"
}

global = { \key a \major \time 6/8 }

upper = {
  \global
  << \fixed c' {
       cis'4.( e'4 d'8 | cis'4 b8 a4) r8 | b8.( cis'16 d'8 e'4 fis'8 | e'4.~ e'8) r r |
       a'4( gis'8 fis' e' d' | cis'8 d' e' b4) r8 | a8( b cis' d'16 cis' b8 a | gis4) r8 a4. |
       e'8 r e' fis' r fis' | g'4( fis'8 e'4 d'8 | cis'4. b8 cis' d'16 b) | a4.\fermata r4. | }
  \\ \fixed c' {
       r8 a a r b b | r8 e e r cis cis | r8 fis fis r a a | r8 gis gis gis4 r8 |
       r8 cis' cis' r b b | a4 r8 r gis gis | e4. fis8 r r | e4 r8 e4. |
       r8 a cis' r a d' | r8 b cis' r cis' b | e4. e4 d8 | cis4. r4. | } >> \bar "|."
}

lower = \fixed c {
  \global \clef bass
  a,8\p e a cis'4 r8 | a,8 e a a,4 r8 | d8 a d' r a r | e8 b e' e4. |
  fis8\mf cis' fis' d4. | e,8 b, e gis4 r8 | a,8 e a fis,4 r8 | e,8 b, d r e, r |
  a,4.\p d4. | g,4 r8 e,4 r8 | e,8 b, e e, b, d | a,,4.\fermata r4. |
}

\score {
  \new PianoStaff <<
    \new Staff \upper
    \new Staff \lower
  >>
  \layout { }
  \midi { }
}
