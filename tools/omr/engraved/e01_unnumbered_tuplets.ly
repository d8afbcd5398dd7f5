\version "2.24.0"
% features: quintuplets, sextuplets and septuplets of 16ths to a beat, triplets, tuplet numbers hidden then printed
#(set-global-staff-size 18)
\header {
  title = "Study in Uneven Groups"
  composer = "Partivona test set"
}

melody = \fixed c'' {
  \clef treble
  \key c \major
  \time 4/4
  \omit TupletNumber
  \tuplet 5/4 { c16 d e f g } a4 \tuplet 5/4 { g16 f e d c } b,4 |
  \tuplet 6/4 { c16 e g c' g e } c2 \tuplet 3/2 { d8 e f } |
  \tuplet 7/4 { g16 a b c' d' e' f' } g'4 \tuplet 7/4 { f'16 e' d' c' b a g } f4 | \break
  \tuplet 3/2 { e8 f g } \tuplet 3/2 { a8 g f } e2 |
  \tuplet 5/4 { d16 e f g a } \tuplet 5/4 { b16 a g f e } d4 r4 |
  \tuplet 6/4 { a,16 c e a e c } \tuplet 6/4 { b,16 d f b f d } c2 | \break
  \tuplet 3/2 { c8 d e } f4 \tuplet 3/2 { g8 a b } c'4 |
  \tuplet 7/4 { c'16 b a g f e d } c4 \tuplet 5/4 { e16 f g a b } c'4 |
  \tuplet 6/4 { g16 e c g, c e } \tuplet 3/2 { g8 f e } d2 | \break
  \undo \omit TupletNumber
  \tuplet 5/4 { c16 d e f g } a4 \tuplet 6/4 { b16 a g f e d } c4 |
  \tuplet 3/2 { e8 d c } \tuplet 3/2 { b,8 c d } \tuplet 7/4 { e16 f g a b c' d' } e'4 |
  \tuplet 3/2 { d'4 c' b } c'2 \bar "|."
}

\score {
  \new Staff \melody
  \layout { }
  \midi { }
}
