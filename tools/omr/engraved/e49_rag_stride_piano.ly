\version "2.24.0"
% features: piano, rag, 2/4, E-flat major, staff size 18, syncopated right hand in 16th-8th-16th figures, ties across the beat and across the bar line (single notes, octaves and chords), three- and four-note chords with accidentals inside, octaves, a dotted eighth and sixteenth, stride left hand (bass octave on the beat, three-note chord on the off-beat, some with accidentals, octaves below the bass staff on ledger lines), eighth and quarter rests in both hands, a tie across the bar line in the left hand, 36 bars
#(set-global-staff-size 18)
\header {
  title = "Maple Street Stride"
  composer = "Partivona test set"
}

global = { \key ees \major \time 2/4 }

upper = \fixed c' {
  \global
  ees'16\mf g'8 bes'16 ~ bes'16 g'8 ees'16 | <g' bes' ees''>8 <g' bes' ees''>8 r16 <f' aes' d''>8 <ees' g' ees''>16 ~ |
  <ees' g' ees''>8 r8 <bes bes'>8 <c' c''>8 | <d' d''>16 <ees' ees''>8 <e' e''>16 <f' f''>8 r8 |
  c''16 bes'8 aes'16 ~ aes'16 g'8 f'16 | <d' f' aes' bes'>8 <d' f' aes' bes'>8 ~ <d' f' aes' bes'>4 |
  r16 <fis' a' d''>8 <g' bes' ees''>16 ~ <g' bes' ees''>8 <a' c'' f''>8 | <bes' d'' bes''>4 r4 |
  g''16 fis''8 g''16 ~ g''16 ees''8 c''16 | <aes' c'' ees''>16 <a' c'' ees''>8 <bes' d'' f''>16 ~ <bes' d'' f''>4 |
  f''16 e''8 f''16 ~ f''16 d''8 bes'16 | <g' bes' ees''>8. <g' bes' ees''>16 ~ <g' bes' ees''>8 r8 |
  r8 <c'' c'''>8 <bes' bes''>16 <aes' aes''>8 <g' g''>16 ~ | <g' g''>8 <f' f''>16 <e' e''>16 <f' f''>8 <ees' ees''>8 |
  <d' f' bes'>16 <b d' f' aes'>8 <c' ees' g'>16 ~ <c' ees' g'>4 | <bes ees' g'>4 r4 |
  bes'16 ces''8 bes'16 ~ bes'16 g'8 ees'16 | <des' f' bes'>8 <des' f' bes'>8 r16 <c' ees' aes'>8 <c' ees' a'>16 ~ |
  <c' ees' a'>8 <c' ees' fis' a'>8 <bes d' f' bes'>4 | r16 <ees' ees''>8 <d' d''>16 ~ <d' d''>16 <c' c''>8 <bes bes'>16 |
  aes'16 g'8 fis'16 ~ fis'16 g'8 aes'16 | <g' bes' ees''>8 <ees' g' c''>16 <f' aes' d''>16 ~ <f' aes' d''>8 <d' f' bes'>8 |
  <bes d' aes'>16 <ees' g' bes'>8 <ees' g' bes'>16 ~ <ees' g' bes'>8 r8 | <ees' g' bes' ees''>4 r4 |
  <bes bes'>16 <c' c''>8 <cis' cis''>16 ~ <cis' cis''>16 <d' d''>8 <ees' ees''>16 | <g' bes' ees''>8 r16 <g' bes' e''>16 ~ <g' bes' e''>8 <aes' c'' f''>8 |
  c''16 des''8 c''16 ~ c''16 aes'8 f'16 | <aes c' f'>8 <a c' ees' f'>8 ~ <a c' ees' f'>4 |
  r16 <d' f' bes'>8 <d' f' bes'>16 ~ <d' f' bes'>16 <ees' g' c''>8 <e' g' des''>16 ~ | <e' g' des''>8 <f' aes' c''>8 r8 <f' f''>8 |
  <g' g''>16 <fis' fis''>8 <g' g''>16 ~ <g' g''>16 <bes' bes''>8 <g' g''>16 | <ees' g' bes' ees''>4 r8 <bes bes'>8 |
  ees''16 d''8 des''16 ~ des''16 c''8 b'16 ~ | b'8 c''8 <ees' aes' c''>8 <e' g' c''>8 |
  <f' aes' d''>16 <fis' a' d''>8 <g' bes' ees''>16 ~ <g' bes' ees''>8 r8 | <ees' g' bes' ees''>4 r4 \bar "|."
}

lower = \fixed c {
  \global \clef bass
  <ees, ees>8 <g bes ees'>8 <bes,, bes,>8 <g bes ees'>8 | <ees, ees>8 <g bes ees'>8 <bes,, bes,>8 <f aes d'>8 |
  <ees, ees>8 <g bes ees'>8 r8 <g bes ees'>8 | <bes,, bes,>8 <f bes d'>8 <d, d>8 <f aes bes>8 |
  <aes,, aes,>8 <aes c' ees'>8 <c, c>8 <aes c' ees'>8 | <bes,, bes,>8 <f aes d'>8 <f, f>8 <f aes d'>8 |
  <d, d>8 <fis a c'>8 <c, c>8 <fis a c'>8 | <bes,, bes,>8 <f bes d'>8 r4 |
  <c, c>8 <g c' ees'>8 <g,, g,>8 <g c' ees'>8 | <aes,, aes,>8 <aes c' ees'>8 <f,, f,>8 <a c' ees'>8 |
  <bes,, bes,>8 <f aes d'>8 <d, d>8 <f aes d'>8 | <ees, ees>8 <g bes ees'>8 <bes,, bes,>8 <g bes ees'>8 |
  <aes,, aes,>8 <aes c' ees'>8 <ees, ees>8 <aes c' ees'>8 | <c, c>8 <e g bes>8 <g,, g,>8 <e g bes>8 |
  <f, f>8 <aes b d'>8 <c, c>8 <g c' ees'>8 | <ees, ees>8 <g bes ees'>8 <bes,, bes,>4 |
  <ees, ees>8 <g ces' ees'>8 <bes,, bes,>8 <g bes ees'>8 | <des, des>8 <f bes des'>8 <aes,, aes,>8 <c ees aes>8 |
  <f, f>8 <a c' ees'>8 <bes,, bes,>8 <aes bes d'>8 | <ees, ees>8 <g bes ees'>8 <g,, g,>8 <g bes ees'>8 |
  <c, c>8 <g c' ees'>8 <d, d>8 <fis a c'>8 | <ees, ees>8 <g bes ees'>8 <bes,, bes,>8 <f aes d'>8 |
  <bes,, bes,>8 <f aes d'>8 <ees, ees>8 r8 | <ees, ees>4 r4 |
  <bes,, bes,>8 <f aes d'>8 <bes,, bes,>8 <f aes d'>8 | <ees, ees>8 <g bes ees'>8 <c, c>8 <e g bes>8 |
  <f, f>8 <aes c' f'>8 <c, c>8 <aes c' f'>8 | <f, f>8 <a c' ees'>8 <f,, f,>4 |
  <bes,, bes,>8 <f bes d'>8 <c, c>8 <e g bes>8 | <f, f>8 <aes c' f'>8 r8 <aes c' f'>8 |
  <ees, ees>8 <g bes ees'>8 <bes,, bes,>8 <g bes ees'>8 ~ | <g bes ees'>8 <ees, ees>8 r4 |
  <aes,, aes,>8 <aes c' ees'>8 <aes,, aes,>8 <f aes d'>8 | <g,, g,>8 <aes c' ees'>8 <c, c>8 <e g bes>8 |
  <bes,, bes,>8 <fis a c'>8 <ees, ees>8 <g bes ees'>8 | <ees, ees>4 r4 |
}

\score {
  \new PianoStaff <<
    \new Staff \upper
    \new Staff \lower
  >>
  \layout { }
  \midi { }
}
