\version "2.24.0"
% features: piano, fantasy, staff size 18, key changes inside systems (three flats to two sharps with the cancelling naturals, two sharps to C major, C major to four flats, four flats to three flats), the left hand switching between bass and treble clef inside lines (small clefs at the start of a bar and inside a bar), 4/4 to 3/4 and back inside a line, chromatic runs in 8ths and 16ths with sharps, flats and naturals, accidentals carried through the bar, courtesy accidentals after the bar line and after a key change, three-note chords in the right hand, a dotted quarter chord, quarter, eighth and half rests, 24 bars
#(set-global-staff-size 18)
\header {
  title = "Fantasy in Changing Keys"
  composer = "Partivona test set"
}

upper = \fixed c' {
  \key ees \major \time 4/4
  <ees g bes>4\mf <f aes c'>4 <ees g bes>8 d8 ees8 f8 |
  g8 fis8 g8 a8 bes8 b8 c'8 cis'8 |
  d16 ees16 e16 f16 fis16 g16 gis16 a16 bes4 <ees g bes>4 |
  <f aes c'>4 <d f bes>4 r4 <d f bes>4 | \break
  <g bes ees'>4. f8 <ees aes c'>4 <d aes bes>4 |
  ees'8 d'8 des'8 c'8 ces'8 bes8 a8 aes8 |
  \key d \major <d fis a>4 <e g cis'>4 <fis a d'>4 e'8 d'8 |
  cis'8 c'8 b8 bes8 a8 gis8 a8 ais8 | \break
  b!16 cis'!16 d'16 e'16 fis'16 g'16 gis'16 a'16 <fis a d'>2 |
  \time 3/4 <a d' fis'>4 <g b e'>4 <fis a d'>4 |
  e'8 dis'8 e'8 f'8 fis'4 |
  \time 4/4 <d fis a>4 r8 a8 <cis e g>4 <d fis a>4 | \break
  fis8 g8 gis8 a8 ais8 b8 c'8 cis'8 |
  <b d' fis'>4 <a cis' e'>4 <g b d'>4 <fis a d'>4 |
  \key c \major <c e g>4 <b, d g>4 <c e a>4 <c f! a>4 |
  e'16 dis'16 e'16 f'16 fis'16 g'16 gis'16 a'16 bes'8 a'8 aes'8 g'8 | \break
  <e g c'>4 r4 <d f b>4 <c ees g>4 |
  \key aes \major <c ees aes>4\p <des f aes>4 <c ees aes>8 bes8 c'8 des'8 |
  ees'8 d'8 des'8 c'8 b8 c'8 e8 f8 |
  <ees aes c'>2 r4 <ees g des'>4 | \break
  c'16 b16 c'16 des'16 d'16 ees'16 e'16 f'16 ees'4 <des f bes>4 |
  \key ees \major <ees g bes>4 <d! f bes>4 <ees g c'>4 <f aes c'>4 |
  bes8 a8 aes8 g8 ges8 f8 e8 ees8 |
  <ees g bes>2 r2 \bar "|."
}

lower = \fixed c {
  \key ees \major \time 4/4 \clef bass
  ees,4 bes,4 <g, bes, ees>2 |
  \clef treble <ees' g' bes'>4 <f' aes' c''>4 \clef bass <bes, d f>2 |
  <ees, ees>2 <c, c>2 |
  bes,,4 f,4 bes,,4 r4 |
  aes,4 \clef treble <c' ees' aes'>4 \clef bass aes,4 <f, aes, d>4 |
  <ees, bes,>2 <f, c>4 <bes,, f,>4 |
  \key d \major d,4 a,4 <fis, a, d>2 |
  \clef treble <fis' a' d''>4 <g' b' d''>4 \clef bass <a, cis e>2 |
  d,4 \clef treble <fis' a'>4 <g' b'>4 \clef bass <a, e>4 |
  \time 3/4 d4 g,4 a,4 |
  <b, fis>4 r4 <a, e>4 |
  \time 4/4 <d, a,>2 \clef treble <e' g' a'>4 \clef bass <d, a,>4 |
  d,4 fis,4 a,4 d4 |
  b,4 a,4 g,4 <d, a,>4 |
  \key c \major c,4 g,4 \clef treble <e' g' c''>4 \clef bass <f, c>4 |
  <c, g,>2 <c e>2 |
  c4 r4 g,4 c,4 |
  \key aes \major aes,4 ees4 \clef treble <c' ees' aes'>2 |
  <c' ees' aes'>4 \clef bass <des f aes>4 <ees g des'>2 |
  aes,4 ees,4 aes,2 |
  des4 \clef treble <f' aes' des''>4 \clef bass <bes, des f>4 r4 |
  \key ees \major <ees, bes,>2 <aes, c>4 <aes, c>4 |
  \clef treble <d' f' bes'>4 <ees' g' bes'>4 \clef bass <bes, f aes>2 |
  <ees, bes,>2 r2 |
}

\score {
  \new PianoStaff <<
    \new Staff \upper
    \new Staff \lower
  >>
  \layout { }
  \midi { }
}
