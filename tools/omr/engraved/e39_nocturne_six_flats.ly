\version "2.24.0"
% features: piano, E-flat minor (six flats), a right-hand line climbing to three and four ledger lines above the treble staff, accidentals on many notes (naturals, a flat on a flat key step, flats cancelled inside a bar), left-hand basses on ledger lines below the bass staff under after-beat chords of two and three notes, a diminished chord with naturals, dynamics, hairpins, fermata, staff size 17
#(set-global-staff-size 17)
\header {
  title = "Nocturne in Six Flats"
  composer = "Partivona test set"
}

global = { \key ees \minor \time 3/4 }

upper = \fixed c' {
  \global
  ees'4\p ges'8 f' ees' des' | ces'4 bes8 ces' des' ees' | f'4 aes'8 g' f' ees' | d'2. |
  bes'8\< ces'' des'' ees'' f'' ges''\! | aes''4 g''8 f'' ees'' des'' | ces''8 a' bes' d'' ees''4 | bes'2. |
  ges'8\> f' fes' ees' d' des'\! | ces'4 bes a | bes8 ees' ges' bes' ees''4 | <ges' bes' ees''>2.\fermata \bar "|."
}

lower = \fixed c {
  \global \clef bass
  ees,4 <bes, ges> <bes, ges> | aes,4 <ces ees> <ces ees> | bes,,4 <f aes> <f aes> | bes,,4 <d f aes> <d f aes> |
  ges,4 <des ges bes> <des ges bes> | ces4 <ees aes> <ees aes> | aes,4 <ees ges ces'> <f aes d'> | bes,,4 <bes, d f> r |
  ees,4 <bes, ges> <bes, g> | aes,4 <c ees ges> <c ees ges> | bes,,4 <bes, d aes> <bes, d aes> | <ees,, ees,>2.\fermata |
}

\score {
  \new PianoStaff <<
    \new Staff \upper
    \new Staff \lower
  >>
  \layout { }
  \midi { }
}
