\version "2.24.0"
% features: piano, a melody over an inner voice in eighths on the right-hand staff, an inner voice that drops out for part of a bar without a rest, dynamics, slurs
#(set-global-staff-size 19)
\header {
  title = "Song Without Words"
  composer = "Partivona test set"
}

global = { \key d \major \time 3/4 }

upper = {
  \global
  << \fixed c'' { a2( b4 | a4 fis d) | e2( fis4 | g2.) } \\
     \fixed c' { d8 fis d fis d fis | cis8 d s2 | cis8 e cis e d fis | e8 g e2 } >> | \break
  << \fixed c'' { b2( cis'4 | d'4 b g) | fis4( e d | e2.) } \\
     \fixed c' { g8 b g b e g | fis8 g s2 | d8 fis cis e b, d | cis8 e cis2 } >> | \break
  << \fixed c'' { a2( d'4 | cis'4 b a) | b4( g e | fis2.) } \\
     \fixed c' { fis8 a fis a fis a | e8 g s2 | d8 g cis e cis e | d8 fis d2 } >> | \break
  << \fixed c'' { d'4( cis' b | a2 g4 | fis4 e2 | d2.) } \\
     \fixed c' { fis8 a e g d fis | cis8 e s2 | d8 fis cis e s4 | a,8 d a,2 } >> \bar "|."
}
lower = \relative c {
  \global
  d4\p a' fis | d4 a' fis | a,4 e' g | a,4 e' cis |
  g4 d' b | d4 a fis | b4 a gis | a4 e' a, |
  d4\mf a' fis | g4 e cis | g4 e' g | d4 a' fis |
  b,4\p g' d | a4 cis e | a,4 cis g' | d4 a d, |
}

\score {
  \new PianoStaff <<
    \new Staff = "right" \upper
    \new Staff = "left" { \clef bass \lower }
  >>
  \layout { }
  \midi { }
}
