\version "2.24.0"
% features: piano, waltz in 3/4 in A flat major, bass note and chord after-beats, repeated chords, melody with a second voice in places, dotted halves in both hands, a dotted quarter, fingerings above notes, naturals, ties, pedal marks, dynamics, fermata
#(set-global-staff-size 21)
\header {
  title = "Valse Lente"
  composer = "Partivona test set"
}

upper = {
  \key aes \major \time 3/4
  c''4-3\p( ees'' aes'') | g''2.-4 | f''4-3( des'' bes') | ees''2. | \break
  << { des''4 f'' bes'' | aes''2. } \\ { bes'2 des''4 | c''2. } >> | g''4-4( f'' ees'') | aes''2 r4 | \break
  c'''4.-5\mf bes''8 aes''4 | << { g''2 f''4 } \\ { ees''2 des''4 } >> | ees''4-2 d''-1 ees'' | c''2. | \break
  << { aes'4 c'' ees'' | aes''2.~ | aes''4 g'' f'' } \\ { s2. | f''2 ees''4 | des''2. } >> | <aes' c'' ees''>2.\fermata \bar "|."
}
lower = {
  \key aes \major \time 3/4 \clef bass
  aes,4\sustainOn <ees aes c'>\sustainOff q | ees,4\sustainOn <ees g des'>\sustainOff q |
  des,4 <f bes des'> q | ees,4 <ees g des'> q |
  bes,,4 <f bes des'> q | aes,,4 <ees aes c'> q | ees,4 <ees g des'> q | aes,4 <ees aes c'> r4 |
  aes,4 <ees aes c'> q | ees,4 <ees g des'> <f aes des'> | bes,,4 <d f aes> <ees g bes> | aes,2. |
  aes,4 <ees aes c'> q | des,4 <f aes des'> q | ees,4 <ees g des'> q | aes,,2.\fermata \bar "|."
}

\score {
  \new PianoStaff <<
    \new Staff = "right" \upper
    \new Staff = "left" \lower
  >>
  \layout { }
  \midi { }
}
