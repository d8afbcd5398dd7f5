\version "2.24.0"
% features: piano, rag, 2/4, F major, staff size 19, syncopated right hand in 16th-8th-16th figures of three- and four-note chords tied across the beat and across the bar line, octaves with accidentals, chords with sharps, flats and naturals inside, a dotted eighth and sixteenth, stride left hand (bass octave on the beat, three-note chord after it, octaves on ledger lines below the bass staff), a repeat with first and second endings, eighth and quarter rests, 18 bars
#(set-global-staff-size 19)
\header {
  title = "Cornfield Shuffle"
  composer = "Partivona test set"
}

global = { \key f \major \time 2/4 }

upper = \fixed c' {
  \global
  \repeat volta 2 {
    <a c' f'>16\mf <a c' f'>8 <bes d' g'>16 ~ <bes d' g'>16 <a c' f'>8 <c' f' a'>16 |
    <c' e' bes'>8 <c' e' bes'>8 r16 <c' e' g'>8 <cis' e' a'>16 ~ |
    <cis' e' a'>8 r8 <f f'>8 <g g'>8 |
    <a a'>16 <aes aes'>8 <g g'>16 ~ <g g'>8 r8 |
    c'16 d'8 c'16 ~ c'16 a8 f16 |
    <d f bes>8 <d fis a>8 ~ <d fis a>4 |
    r16 <e g c'>8 <ees ges c'>16 ~ <ees ges c'>8 <d f bes>8 |
  }
  \alternative {
    { <c e g c'>4 r8 <c c'>8 | }
    { <f a c' f'>4 r4 | }
  }
  <d f a d'>16\f <d f a d'>8 <d f aes d'>16 ~ <d f aes d'>16 <c f a c'>8 <d f a d'>16 |
  <e g c'>8 <e g c'>8 r8 <e e'>8 |
  <f f'>16 <e e'>8 <ees ees'>16 ~ <ees ees'>16 <d d'>8 <des des'>16 ~ |
  <des des'>8 <c c'>8 r4 |
  bes16 b8 c'16 ~ c'16 cis'8 d'16 ~ |
  d'8 <f bes d'>8 <f a c'>8 <e gis b>8 |
  <f a c'>16 <fis a c'>8 <g bes d'>16 ~ <g bes d'>8 <g c' e'>8 |
  <a c' f'>8. <a c' f'>16 ~ <a c' f'>8 r8 |
  <f a c' f'>4 r4 \bar "|."
}

lower = \fixed c {
  \global \clef bass
  \repeat volta 2 {
    <f, f>8 <a c' f'>8 <c, c>8 <a c' f'>8 |
    <c, c>8 <g bes e'>8 <g,, g,>8 <g bes e'>8 |
    <a,, a,>8 <g cis' e'>8 <d, d>8 <f a d'>8 |
    <d, d>8 <f a d'>8 <g,, g,>8 <f b d'>8 |
    <f, f>8 <a c' f'>8 <a,, a,>8 <a c' f'>8 |
    <bes,, bes,>8 <bes d' f'>8 <d, d>8 <fis a c'>8 |
    <c, c>8 <g c' e'>8 <c, c>8 <ges a c'>8 |
  }
  \alternative {
    { <c, c>8 <g bes e'>8 <c, c>8 r8 | }
    { <f, f>8 <a c' f'>8 <f,, f,>4 | }
  }
  <d, d>8 <f a d'>8 <f, f>8 <f aes d'>8 |
  <c, c>8 <g c' e'>8 <c, c>8 <g bes e'>8 |
  <f, f>8 <a c' f'>8 <bes,, bes,>8 <bes d' f'>8 |
  <f, f>8 <a c' f'>8 <c, c>8 <e g c'>8 |
  <g, g>8 <g bes e'>8 <a, a>8 <g a cis'>8 |
  <bes,, bes,>8 <bes d' f'>8 <e, e>8 <e gis d'>8 |
  <f, f>8 <a c' f'>8 <c, c>8 <g bes e'>8 |
  <f, f>8 <a c' f'>8 <c, c>8 r8 |
  <f,, f,>4 r4 |
}

\score {
  \new PianoStaff <<
    \new Staff \upper
    \new Staff \lower
  >>
  \layout { }
  \midi { }
}
