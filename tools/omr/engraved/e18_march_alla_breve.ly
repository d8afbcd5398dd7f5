\version "2.24.0"
% features: piano, march in 2/2 with the alla breve sign, a pickup of two sixteenths, sixteenth pickups inside bars, double-dotted quarters, dotted eighths, octaves in both hands, chords after bass octaves, key change from E flat to A flat major, naturals, dynamics, fermata
#(set-global-staff-size 16)
\header {
  title = "March"
  composer = "Partivona test set"
}

upper = {
  \key ees \major \time 2/2
  \partial 8 bes'16\f bes' |
  ees''4 ees'' ees''4.. f''16 | g''4 <g' g''> <bes' bes''>2 | aes''4.. g''16 f''4.. ees''16 | d''2 r4 r8 bes'16 c'' | \break
  d''4.. ees''16 f''4 aes'' | g''4 f''8. ees''16 <ees' ees''>2 | c''4.. d''16 ees''4 a' | bes'2 r4 r8 bes'16 bes' | \break
  <ees' ees''>4\ff <ees' ees''> <g' g''>4.. <f' f''>16 | <ees' ees''>4 <d' d''> <c' c''>2 |
  <bes bes'>4.. <c' c''>16 <d' d''>4 <ees' ees''> | <f' f''>2 r2 | \break
  \key aes \major ees''2\p aes''4.. g''16 | f''4 ees'' des''2 | c''8. des''16 ees''8. f''16 g''4 aes'' | bes''2 r4 r8 ees''16 ees'' | \break
  aes''4..\mf bes''16 c'''4 aes'' | << { g''4 f'' ees'' des'' } \\ { ees''2 bes' } >> | c''4.. des''16 e''4 f'' | <aes' aes''>2\fermata r2 \bar "|."
}
lower = {
  \key ees \major \time 2/2 \clef bass
  \partial 8 r8 |
  <ees, ees>4 <g bes ees'> bes,4 <g bes ees'> | <ees, ees>4 <g bes ees'> <g, g>4 <g bes ees'> |
  <f, f>4 <aes c' f'> <bes, bes>4 <aes bes d'> | <bes, bes>4 <f aes d'> <bes,, bes,>2 |
  <bes, bes>4 <f aes d'> <d, d>4 <f aes bes> | <ees, ees>4 <g bes> <ees, ees>2 |
  <aes, aes>4 <c' ees'> <f, f>4 <a c' ees'> | <bes, bes>4 <f aes d'> <bes,, bes,>2 |
  <ees, ees>4 <g bes ees'> <ees, ees>4 <g bes ees'> | <g, g>4 <bes ees'> <aes, aes>4 <c' ees'> |
  <bes, bes>4 <f aes d'> <bes, bes>4 <g bes ees'> | <f, f>4 <a c' ees'> r2 |
  \key aes \major <aes, aes>4 <c' ees'> <ees, ees>4 <c' ees'> | <des, des>4 <f aes des'> <bes, bes>4 <f aes des'> |
  <aes, aes>4 <c' ees'> <ees, ees>4 <des' ees'> | <ees, ees>4 <g des'> <ees,, ees,>2 |
  <aes, aes>4 <c' ees'> <f, f>4 <c' f'> | <des, des>4 <f aes des'> <ees, ees>4 <g bes des'> |
  <aes, aes>4 <c' ees'> <c, c>4 <e g bes> | <aes,, aes,>2\fermata r2 \bar "|."
}

\score {
  \new PianoStaff <<
    \new Staff = "right" \upper
    \new Staff = "left" \lower
  >>
  \layout { }
  \midi { }
}
