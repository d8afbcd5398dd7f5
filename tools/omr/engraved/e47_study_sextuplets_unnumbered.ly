\version "2.24.0"
% features: piano, study in A minor, sixteenth sextuplets to a beat as broken chords where only the first group prints its 6, quintuplet sixteenth runs where only the first group of the first bar of them prints its 5 and a bar of quintuplets with no number, sextuplet scales, a half note after tuplet groups, a left hand of bass quarters and three-note chords, octaves on ledger lines below the bass staff, dynamics, fermata, staff size 19
#(set-global-staff-size 19)
\header {
  title = "Study in A minor"
  composer = "Partivona test set"
}

global = { \key a \minor \time 4/4 }

upper = \fixed c' {
  \global
  \tuplet 6/4 { a16\p c' e' a' e' c' }
  \omit TupletNumber
  \tuplet 6/4 4 { a16 c' e' a' e' c' gis b d' e' d' b gis b d' e' d' b } |
  \tuplet 6/4 4 { a16 c' e' a' e' c' a c' e' a' e' c' a d' f' a' f' d' a d' f' a' f' d' } |
  \tuplet 6/4 4 { g16 b d' g' d' b g b d' g' d' b g c' e' g' e' c' g c' e' g' e' c' } |
  \tuplet 6/4 4 { a16 c' f' a' f' c' a c' f' a' f' c' gis b e' gis' e' b gis b e' gis' e' b } |
  \revert TupletNumber.stencil
  \tuplet 5/4 { a16\mf b c' d' e' }
  \omit TupletNumber
  \tuplet 5/4 4 { f'16 e' d' c' b c' d' e' f' g' } a'4 |
  \tuplet 6/4 4 { g'16 f' e' d' c' b c' d' e' f' g' a' } g'2 |
  \tuplet 6/4 4 { a16 d' f' a' f' d' a d' f' a' f' d' a c' e' a' e' c' a c' e' a' e' c' } |
  \tuplet 6/4 4 { gis16 b e' gis' e' b gis b e' gis' e' b gis b d' e' d' b gis b d' e' d' b } |
  \tuplet 6/4 4 { a16\p c' e' a' e' c' a c' e' a' e' c' a c' f' a' f' c' a c' f' a' f' c' } |
  \tuplet 6/4 4 { a16 d' f' a' f' d' a d' f' a' f' d' gis b e' gis' e' b gis b e' gis' e' b } |
  \tuplet 5/4 4 { a'16\< g' f' e' d' c' b a gis a b c' d' e' f' e' d' c' b gis\! } |
  <a c' e' a'>2\fermata r2 \bar "|."
}

lower = \fixed c {
  \global \clef bass
  a,4 <c e a> e,4 <d gis b> | a,4 <c e a> d4 <d f a> | g,4 <d g b> c4 <e g c'> | f,4 <c f a> e,4 <e gis b> |
  a,2 <c e a>2 | g,2 <b, d g>2 | d4 <d f a> a,4 <c e a> | e,4 <e gis b> e,4 <d gis b> |
  a,4 <c e a> f,4 <c f a> | d4 <d f a> e,4 <e gis b> | <a,, a,>2 <e, e>2 | <a,, a,>2\fermata r2 |
}

\score {
  \new PianoStaff <<
    \new Staff \upper
    \new Staff \lower
  >>
  \layout { }
  \midi { }
}
