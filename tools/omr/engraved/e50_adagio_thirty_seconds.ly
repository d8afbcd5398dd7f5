\version "2.24.0"
% features: violin and piano on three staves, slow 4/4 in E-flat major (three flats), thirty-second runs beamed in groups of four and eight (three beams), dotted sixteenth-thirty-second pairs, dotted eighth with two thirty-seconds, thirty-second and sixteenth rests inside beamed groups, accidentals inside the runs, ties, trills, turns, fermatas, the piano in eighth and sixteenth chords with inner voices in both hands, staff size 17
#(set-global-staff-size 17)
\header {
  title = "Adagio cantabile"
  composer = "Partivona test set"
}

global = { \key ees \major \time 4/4 }

violin = {
  \global \tempo "Adagio"
  bes'4.\p c''16.[ d''32] ees''8.[ d''32 c''] bes'8 r |
  g''32[ f'' ees'' d'' c'' b' c'' d''] ees''8[ r32 d'' c'' bes'] a'4\trill bes'8.[ c''16] |
  d''4\turn ees''16.[ f''32 g''16. ees''32] c''32[ d'' ees'' f'' g'' aes'' g'' f''] ees''8[ d''] |
  c''2~ c''8 r16 bes'32[ c''] d''16[ r ees'' f''] |
  g''4~ g''32[ f'' e'' f'' aes'' g'' f'' ees''] d''16.[ ees''32 f''16. d''32] bes'4 |
  ees''32[\< d'' c'' bes' a' bes' c'' d''] ees''8.[\trill f''32 ees''] d''8[ r32 c'' d'' ees''] f''8\! r |
  g''8.[ f''32 ees''] d''32[ c'' b' c'' d'' ees'' f'' g''] aes''4\turn g''16[ f'' ees'' d''] |
  ees''4 r32 bes'[ c'' d''] ees''16.[ f''32] g''8[ r16 aes''32 g''] f''16.[ ees''32 d''16. c''32] |
  bes'4.\trill c''32[ d'' ees'' f''] ges''8.[ f''32 ees''] des''16[ c'' bes' a'] |
  bes'32[ c'' d'' ees'' f'' g'' a'' bes''] c'''8~ c'''32[ bes'' a'' g''] f''4\turn ees''16.[ d''32 c''16. bes'32] |
  ees''8.[ g''32 f''] ees''32[ d'' c'' d'' ees'' r ees'' f''] g''4 bes'8.[ c''32 d''] |
  ees''2.\fermata r4 \bar "|."
}

right = {
  \global
  <ees' g'>8 bes16 ees' g'8 bes <c' aes'>8 ees'16 aes' <bes ees' g'>4 |
  <c' ees' g'>8 q <d' f' aes'> q <ees' f' a'> q <d' f' bes'> <d' f' aes'> |
  <ees' bes'>8 g'16 bes' <ees' g'>8 ees'16 g' <c' ees' aes'>8 q <bes d' f'> q |
  << { aes'4 g'8 f' g'4 aes'8 bes' } \\ { c'8 ees' d' d' ees'16 d' ees' c' d'4 } >> |
  << { bes'4. c''8 bes' aes' g' f' } \\ { ees'8 d' e' f' d'16 c' d' ees' bes4 } >> |
  <c' ees' a'>8 q <d' f' bes'> q <c' ees' a'>16 q <bes d' f'>8 <ees' g' bes'> r |
  <f' aes' b'>8 q <ees' g' c''> q <f' aes' c''> q <g' bes' ees''>16 <f' aes' d''> <ees' g' c''> <d' f' b'> |
  <ees' g' bes'>4 <ees' g'>8 q <aes' c''> <g' bes'> <f' aes'>16 <ees' g'> <d' f'> <c' ees'> |
  << { d'4. ees'8 ges' f' f'4 } \\ { bes4 bes8 c' des' c' ees'16 c' des' c' } >> |
  <d' f' bes'>8 q <ees' a' c''> q <c' f' a'> q <bes d' g'>16 <bes ees' g'> <a c' f'> <bes d' f'> |
  << { g'8 ees' aes' g' g'4 f' } \\ { bes16 c' bes c' ees'8 des' ees' c' <bes d'>4 } >> |
  <g bes ees' g'>2.\fermata r4 \bar "|."
}

left = {
  \global \clef bass
  ees,8\p bes, ees bes, aes, c ees, bes, |
  c8 g, bes, g, f, c bes,16 f, bes,,8 |
  ees8 bes, g, bes, aes, ees bes, bes,, |
  << { ees4 f8 d ees4 f8 g } \\ { aes,4 bes, ees, d } >> |
  g,8 bes, c bes, bes,16 aes, g, f, ees,8 ees |
  f,8 c f c bes, f d bes, |
  d8 g, c g, aes, f, g,16 f, ees, d, |
  ees,8 bes, g bes, c ees aes,16 bes, c d |
  ges,4 ees,8 ges, aes, f, bes,4 |
  bes,8 f d f a, f f,16 g, a, bes, |
  ees8 g, aes, bes, c aes, bes, bes,, |
  <ees,, ees,>2.\fermata r4 \bar "|."
}

\score {
  <<
    \new Staff \with { instrumentName = "Violin" } \violin
    \new PianoStaff \with { instrumentName = "Piano" } <<
      \new Staff \right
      \new Staff \left
    >>
  >>
  \layout { }
  \midi { }
}
