\version "2.24.0"
% features: piano, slow piece in C minor (three flats), double-dotted quarters and eighths followed by a sixteenth or a thirty-second, dotted eighth-sixteenth and dotted sixteenth-thirty-second pairs, thirty-second runs beamed with sixteenths, trills, a mordent, a turn and a prall, naturals inside beamed groups, left-hand bass notes and chords in quarters, rests, fermatas, staff size 18
#(set-global-staff-size 18)
\header {
  title = "Adagio"
  composer = "Partivona test set"
}

global = { \key c \minor \time 4/4 }

upper = \fixed c' {
  \global
  g4..\p aes16 g8. f16 ees8 d | c'4.\trill d'16 ees' d'8.. c'32 b8 c' |
  ees'8. d'16 c'32 d' ees' f' g'8 g'4\prall f'8 ees' | d'2\turn r8 g16. aes32 g8 r |
  c'4..\< d'16 ees'8. f'16 g'8 aes'\! | g'16 f' ees' d' c'32 d' ees' f' g' aes' bes' a' b'4\mordent c''4 |
  c''4~ c''16 b' aes' g' f'8.. ees'32 d'8 c' | b8. c'16 d'8.. ees'32 f'4\trill ees'8 d' |
  ees'4.. f'16 g'32 f' ees' d' c'8 c'16. b32 c'8 | c'2\fermata r2 \bar "|."
}

lower = \fixed c {
  \global \clef bass
  c4 <ees g c'> g,4 <d g b> | aes,4 <c ees aes> g,4 <d f g> |
  c4 <ees g> b,4 <d f aes> | g,8 <d g b> <d g b> <d g b> g,2 |
  c4 <ees g> c <ees aes> | f,4 <aes c'> g,4 <g b d'> |
  aes,4 <c f aes> g,2 | <g, b, d>2 <g, d>8 r r4 |
  c4 <aes c'> g,4 <g b> | <c, c>2\fermata r2 |
}

\score {
  \new PianoStaff <<
    \new Staff \upper
    \new Staff \lower
  >>
  \layout { }
  \midi { }
}
