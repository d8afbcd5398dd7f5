\version "2.24.0"
% features: piano, three-voice invention in C minor, two voices sharing the right-hand staff with independent rhythms, ties across bar lines, rests inside one voice while the other sounds, dotted eighths and sixteenths, naturals, a final chord with a natural third, fermatas
#(set-global-staff-size 17)
\header {
  title = "Invention in C Minor"
  composer = "Partivona test set"
}

soprano = {
  r2 r8 c''8 ees'' d'' | c''8. d''16 ees''8 b' c''4~ c''16 d'' ees'' f'' |
  g''4~ g''8 f''16 ees'' d''8. c''16 b'8 g' | \break
  c''2 r4 r8 g'8~ | g'8 aes'16 g' f'8 ees' f'4 r4 |
  r4 ees''8. d''16 c''8 bes' aes' g' | \break
  f'4~ f'16 g' aes' bes' c''4 b'8. c''16 | d''2~ d''8 c'' b' a' |
  g'4 r4 r8 ees'' d'' c'' | \break
  b'8. c''16 d''8 g'' ees''4~ ees''16 d'' c'' b' |
  c''4 aes''8. g''16 f''8 ees'' d''8. c''16 | c''1\fermata \bar "|."
}
alto = {
  c'8 d' ees' f' g'4~ g'8 f'16 ees' | d'4 r4 r8 g' f' ees' |
  d'8. c'16 b8 d' g4 r4 |
  ees'8 f' g' aes' g'4~ g'8 f' | c'4~ c'16 d' c' b c'4 r4 |
  g'4 r8 c'8 ees'8. d'16 c'8 b |
  c'2 r8 ees' f' g' | aes'4 g' f'2 |
  ees'8 d' c' d' ees'4 g'4 |
  g'2~ g'8 f' ees' d' |
  ees'4 c'8 d' ees'4 f'8 d' | e'1 \bar "|."
}
bass = {
  \clef bass
  r1 | r2 r8 g,8 c d |
  ees8. d16 c8 b, c4~ c16 d ees f |
  g4~ g8 f16 ees d8. c16 b,8 g, | c2~ c8 ees d c |
  b,4 c aes,2 |
  aes,8 bes, c d ees4 ees8. f16 | b,2 g,2 |
  c4 r4 c8 d ees f |
  g4. f8 ees2~ |
  ees4 aes, f, g, | c,1\fermata \bar "|."
}

\score {
  \new PianoStaff <<
    \new Staff << \key c \minor \time 4/4 \new Voice { \voiceOne \soprano } \new Voice { \voiceTwo \alto } >>
    \new Staff { \key c \minor \time 4/4 \bass }
  >>
  \layout { }
  \midi { }
}
