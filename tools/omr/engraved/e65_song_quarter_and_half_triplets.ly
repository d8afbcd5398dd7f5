\version "2.24.0"
% features: song for voice and piano on three staves in F major, 4/4 then 2/2, lyrics under the voice, quarter-note triplets filling half a bar and half-note triplets filling a whole bar in the voice and as chords in the piano right hand, bracketed with a printed 3, some with a bracket and no number, some with neither, against beamed eighths or plain quarters in the left hand, staff size 18
#(set-global-staff-size 18)
\header {
  title = "The Evening Bell"
  composer = "Partivona test set"
}

global = { \key f \major \time 4/4 }

voice = \fixed c' {
  \global
  r2 r4 c4 | \tuplet 3/2 { f4 g a } c'2 | bes4 a \tuplet 3/2 { g4 f e } | f2 r4 a8 bes |
  \tuplet 3/2 { c'2 bes a } | g2. r4 |
  \time 2/2
  \once \omit TupletNumber \tuplet 3/2 { a4 bes c' } d'2 | \tuplet 3/2 { c'2 bes a } |
  g4 a8 bes \tuplet 3/2 { c'4 a f } | g2 r2 |
  \tuplet 3/2 { f4 a c' } \once \omit TupletNumber \tuplet 3/2 { f'4 e' d' } |
  \tuplet 3/2 { c'2 a g } | f1 \bar "|."
}

words = \lyricmode {
  When
  eve -- ning falls a --
  cross the qui -- et vale,
  the wood -- land
  sleeps in peace
  and
  far a -- way the
  bell is ring --
  ing soft and low, it calls
  a --
  cross the hill and field and
  through the dark
  night.
}

right = \fixed c' {
  \global
  <a c'>2\p \tuplet 3/2 { <a c'>4 <bes d'> <a c'> } |
  \tuplet 3/2 { <a c' f'>4 <bes d' g'> <c' f' a'> } <c' e' a'>2 |
  <d' g' bes'>4 <c' f' a'> \tuplet 3/2 { <bes c' g'>4 <a c' f'> <g bes e'> } |
  <a c' f'>2 \once \omit TupletNumber \once \omit TupletBracket \tuplet 3/2 { <a c'>4 <c' f'> <d' f'> } |
  \tuplet 3/2 { <a c' e'>2 <g bes d'> <f a c'> } |
  <e g bes c'>2. r4 |
  \time 2/2
  \tuplet 3/2 { <f a c'>4\mf <g bes d'> <a c' e'> } <bes d' f'>2 |
  \once \omit TupletNumber \tuplet 3/2 { <a c' e'>2 <g bes d'> <f a c'> } |
  <e g bes>4 <f a c'> \tuplet 3/2 { <a c' f'>4 <a c' f'> <f a c'> } |
  <e g c'>2 \once \omit TupletNumber \once \omit TupletBracket \tuplet 3/2 { c'4 e' g' } |
  \tuplet 3/2 { <a c' f'>4 <c' f' a'> <f' a' c''> } \tuplet 3/2 { <f' a' d''>4 <e' g' c''> <d' f' bes'> } |
  \tuplet 3/2 { <c' f' a'>2\p <a c' f'> <bes c' e'> } |
  <a c' f'>1 |
}

left = \fixed c {
  \global \clef bass
  f,8 c f c f, c f c | f,8 c f a c g c' g | bes,8 f bes f c g bes g | f,8 c f c f, c a c |
  a,8 e a e g, d g d | c8 g bes g c4 r4 |
  \time 2/2
  f,8 c f c bes, f bes f | a,4 e g, d | c8 g c' g f, c f c | c8 g c' g c, g, c g, |
  f,8 c f a d a d' a | c8 g bes g c, g, bes, g, | f,1 |
}

\score {
  <<
    \new Staff = "voice" \with { instrumentName = "Voice" } \new Voice = "v" \voice
    \new Lyrics \lyricsto "v" \words
    \new PianoStaff \with { instrumentName = "Piano" } <<
      \new Staff \right
      \new Staff \left
    >>
  >>
  \layout { }
  \midi { }
}
