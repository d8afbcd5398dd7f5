\version "2.24.0"
% features: violin solo in a small staff size, sixteenth and thirty-second runs in beamed groups with accidentals inside the groups, notes on ledger lines above the staff, trills, a grace note, dotted rhythms, a key change from D minor to D major and back, dynamics, a fermata, staff size 15
#(set-global-staff-size 15)
\header {
  title = "Caprice"
  composer = "Partivona test set"
}

\score {
  \new Staff \with { instrumentName = "Violin" } \fixed c' {
    \key d \minor \time 4/4
    \tempo "Allegro"
    d'8\f a f' d' a'4.\trill g'16 f' |
    e'16 f' g' a' bes' a' g' f' e' d' cis' d' e' cis' a gis |
    a16 b cis' d' e' fis' gis' a' bes'32 a' gis' a' bes' a' gis' a' a'4 | \break
    d''8 cis''16 d'' e''8 d''16 cis'' d''4 r4 |
    f'32 g' a' bes' c'' d'' e'' f'' g''8 r8 e''32 d'' c'' bes' a' g' f' e' f'4 |
    g'16 a' bes' g' fis' g' a' fis' e' fis' g' e' d'4\trill | \break
    cis'16 e' a' cis'' e''8 cis''16 a' bes'8 gis'16 a' f'8 e' |
    d'2\fermata r2 |
    \key d \major
    d'16\p fis' a' d'' fis''8 e''16 d'' cis'' b' a' g' fis'8 e' | \break
    g'32 a' b' cis'' d''16 e'' fis''8 d'' a'4\trill g'16 fis' e' d' |
    e'16 eis' fis' g' gis' a' ais' b' c''8 b'16 a' g'8 fis' |
    e'2\trill d'4 r4 | \break
    \key d \minor
    a'16\f bes' a' gis' a' bes' a' gis' a'32 b' cis'' d'' e'' f'' g'' a'' bes''8 a'' |
    g''16 f'' e'' d'' cis'' bes' a' g' f'32 e' d' e' f' g' a' bes' cis''8 a' |
    d''8 a' f' d' \grace { e'16 } d'8 cis' d'4 | \break
    bes16 a g f e' d' cis' bes a4 r4 |
    d'16 f' a' d'' f''8 d'' cis''16 e'' a'' e'' cis'' a' g' e' |
    d''2.\fermata r4 \bar "|."
  }
  \layout { }
  \midi { }
}
