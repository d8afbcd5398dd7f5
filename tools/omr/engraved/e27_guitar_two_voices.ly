\version "2.24.0"
% features: guitar-like piece in treble clef with an 8 below, two voices: bass notes held for the bar under moving eighths that start after an eighth rest, sixteenths and rests in the upper voice, quarter rests in the bass voice, both voices ending on one chord, staff size 18
#(set-global-staff-size 18)
\header {
  title = "Study in E Minor"
  composer = "Partivona test set"
}

upper = \fixed c {
  \voiceOne
  r8 b e' g' e' b | r8 c' e' a' e' c' | r8 b dis' a' dis' b | \break
  r8 b e' g' b' g' | r8 d' g' b' g' d' | r8 c' e' g' e' c' | \break
  r8 a c' fis' c' a | r8 b dis' fis' dis' b | e'8 fis' g' a' b'4 | \break
  e'16 fis' g' a' b'8 r b'4 | a'8. g'16 fis'8 e' dis'4 | r8 e'16 fis' g'8 e' b4 | \break
  c''8 b' a' g' fis' e' | dis'8 e' fis'4 b | e'2.\fermata \bar "|."
}
lower = \fixed c {
  \voiceTwo
  e,2. | a,2. | b,2. |
  e2 e4 | g,2. | c2. |
  d2 a,4 | b,2. | e4 d c |
  e,4 r4 g, | b,2 r4 | e4 r e, |
  a,2. | b,2 b,4 | e,2.\fermata |
}

\score {
  \new Staff <<
    \clef "treble_8"
    \key e \minor
    \time 3/4
    \new Voice \upper
    \new Voice \lower
  >>
  \layout { }
  \midi { }
}
