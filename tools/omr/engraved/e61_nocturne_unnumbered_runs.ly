\version "2.24.0"
% features: piano, romantic nocturne in 4/4 in D-flat major (five flats), right-hand runs of 5, 6 and 7 sixteenths and of 9 and 10 thirty-seconds to a beat with no printed numbers, runs of seven beamed across two beats as one group, naturals, sharps and flats inside the runs, a melody in quarters and dotted quarters between the runs, a left hand of broken chords in eighths with basses on ledger lines, dynamics, slurs, fermata, staff size 18
#(set-global-staff-size 18)
\header {
  title = "Nocturne in D flat"
  composer = "Partivona test set"
}

global = { \key des \major \time 4/4 }

upper = \fixed c'' {
  \global
  \omit TupletNumber
  \omit TupletBracket
  f4.\p( ges8 aes4 f) |
  ees4.( f8) \tuplet 5/4 { ees16( f ees d ees } \tuplet 6/4 { ges16 f e f aes des') } |
  c'4.( bes8 aes4 f) |
  \tuplet 7/4 { ges16[( f e f aes g ges } \tuplet 7/4 { f16 ees d ees ges f ees]) } des2 |
  f4.( ges8 aes4 bes) |
  \tuplet 9/8 { c'32( des' c' b c' ees' des' c' bes } \tuplet 10/8 { aes32 g aes bes c' des' ees' f' ees' des') } c'4( bes) |
  aes4.( bes8) \tuplet 6/4 { aes16( g aes c' bes aes } \tuplet 5/4 { ges16 f e f aes) } |
  f2 r2 |
  \tuplet 7/4 { des'16[(\mf c' b c' ees' d' des' } \tuplet 7/4 { c'16 bes a bes des' c' bes]) } aes4( f) |
  \tuplet 6/4 { ges16( a bes c' des' ees' } \tuplet 6/4 { f'16 ees' des' c' bes aes) } ges4( f) |
  \tuplet 10/8 { ees32( fis g aes bes c' des' ees' des' c' } \tuplet 9/8 { bes32 a bes c' bes aes ges f ees) } des4.( ees8) |
  \tuplet 5/4 { f16(\p e f ges aes } \tuplet 7/4 { bes16 a bes des' c' ces' bes) } aes2 |
  f4.( ges8 aes4 f) |
  ees4.( f8) \tuplet 7/4 { ees16[( d ees f ges aes a } \tuplet 7/4 { bes16 c' des' ees' des' bes g]) } |
  aes4( ges f ees) |
  <f aes des'>1\fermata \bar "|."
}

lower = \fixed c {
  \global \clef bass
  des,8( aes, f aes des' aes f aes,) | ges,8( des bes des' c, ges c' ges) |
  f,8( c aes c' bes,, f des' f) | ees,8( bes, ges bes aes, ees c' aes,) |
  des,8( aes, f aes des' aes f aes,) | aes,,8( ees, c ges aes, ees c' ees) |
  ees,8( bes, g des' aes,, ees, c aes,) | des,8( aes, f aes des' aes f des) |
  bes,,8( f, des f e, bes, g bes) | ees,8( bes, ges bes des, aes, f aes) |
  c,8( g, e bes aes,, ees, c ees) | des,8( aes, f aes ees, bes, g des') |
  des,8( aes, f aes des' aes f aes,) | ges,8( des bes des' g, des bes e) |
  aes,,8( ees, c ges aes, ees c' ees) | <des,, des,>1\fermata |
}

\score {
  \new PianoStaff <<
    \new Staff \upper
    \new Staff \lower
  >>
  \layout { }
  \midi { }
}
