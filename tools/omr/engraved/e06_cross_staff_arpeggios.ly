\version "2.24.0"
% features: piano, beamed 16ths that cross between the staves (change Staff), half-note melody over arpeggios, pedal bass
#(set-global-staff-size 17)
\header {
  title = "Harp Study"
  composer = "Partivona test set"
}

global = { \key c \major \time 4/4 }

rh = \relative c'' {
  \global
  e2 g | f2 d | e2 c | d1 | \break
  c2 e | a2 g | f2 e4 d | e1 | \break
  g2 e | f2 a | g2 f4 e | d1 | \break
  e2 c | d2 b | c1~ | c1 \bar "|."
}
arp = \relative c {
  \global
  \clef bass
  c16 g' c \change Staff = "up" e g \change Staff = "down" c,, g' c c, g' c \change Staff = "up" e g \change Staff = "down" c,, g' c |
  d,16 a' d \change Staff = "up" f a \change Staff = "down" d,, a' d d, a' d \change Staff = "up" f a \change Staff = "down" d,, a' d |
  a,16 e' a \change Staff = "up" c e \change Staff = "down" a,, e' a a, e' a \change Staff = "up" c e \change Staff = "down" a,, e' a |
  g,16 d' g \change Staff = "up" b d \change Staff = "down" g,, d' g g, d' g \change Staff = "up" b d \change Staff = "down" g,, d' g |
  c,16 g' c \change Staff = "up" e g \change Staff = "down" c,, g' c c, g' c \change Staff = "up" e g \change Staff = "down" c,, g' c |
  f,16 c' f \change Staff = "up" a c \change Staff = "down" f,, c' f e, c' e \change Staff = "up" g c \change Staff = "down" e,, c' e |
  d,16 a' d \change Staff = "up" f a \change Staff = "down" d,, a' d g,, d' g \change Staff = "up" b d \change Staff = "down" g,, d' g |
  c,16 g' c \change Staff = "up" e g \change Staff = "down" c,, g' c c, g' c \change Staff = "up" e g \change Staff = "down" c,, g' c |
  e,16 b' e \change Staff = "up" g b \change Staff = "down" e,, b' e a,, e' a \change Staff = "up" c e \change Staff = "down" a,, e' a |
  d,16 a' d \change Staff = "up" f a \change Staff = "down" d,, a' d f,, c' f \change Staff = "up" a c \change Staff = "down" f,, c' f |
  g,16 d' g \change Staff = "up" b d \change Staff = "down" g,, d' g g, d' g \change Staff = "up" b d \change Staff = "down" g,, d' g |
  g,16 d' g \change Staff = "up" b d \change Staff = "down" g,, d' g g, d' f \change Staff = "up" b d \change Staff = "down" g,, d' f |
  c16 g' c \change Staff = "up" e g \change Staff = "down" c,, g' c a, e' a \change Staff = "up" c e \change Staff = "down" a,, e' a |
  g,16 d' g \change Staff = "up" b d \change Staff = "down" g,, d' g g, d' f \change Staff = "up" b d \change Staff = "down" g,, d' f |
  c16 g' c \change Staff = "up" e g \change Staff = "down" c,, g' c c, g' c \change Staff = "up" e g \change Staff = "down" c,, g' c |
  c,1 |
}

\score {
  \new PianoStaff <<
    \new Staff = "up" \rh
    \new Staff = "down" \arp
  >>
  \layout { }
  \midi { }
}
