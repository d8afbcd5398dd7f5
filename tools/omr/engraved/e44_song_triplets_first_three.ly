\version "2.24.0"
% features: song for voice and piano on three staves, the piano right hand in repeated three-note chords of triplet eighths where only the first group of the piece prints its 3, the left hand in broken triplet eighths that never print a 3, octave basses below the bass staff, the voice in plain eighths, quarters and dotted eighth-sixteenth pairs against the triplets, lyrics, key of E flat major, rests, hairpins, fermata, staff size 16
#(set-global-staff-size 16)
\header {
  title = "Evening Road"
  composer = "Partivona test set"
}

global = { \key ees \major \time 4/4 }

voice = \fixed c' {
  \global \autoBeamOff
  ees4 ees8. f16 g4 ees | aes4 c'8 bes aes4 g | f4. g8 aes4 d | ees2 r2 |
  g4 g8. aes16 bes4 g | c'4 bes8 aes g4 f | bes2 aes4 f | g2. r4 |
  c'4 c'8. bes16 aes4 c' | bes4 g8 ees bes4 g | a4 c'8 a f4 ees | d2 f4 aes |
  g4. f8 ees4 bes, | ees1\fermata \bar "|."
}

words = \lyricmode {
  O -- ver the hills the light of the eve -- ning
  fades on the stream, slow.
  Swal -- lows are fly -- ing home to the bar -- ley,
  soft -- ly they go.
  Bring me the lan -- tern, light me the long road
  o -- ver the dark fields, on -- ward to
  where the lamps burn, home.
}

right = \fixed c' {
  \global
  \tuplet 3/2 { <g bes ees'>8\p q q }
  \omit TupletNumber
  \tuplet 3/2 4 { q8 q q q q q q q q } |
  \tuplet 3/2 4 { <aes c' ees'>8 q q q q q <g bes ees'> q q q q q } |
  \tuplet 3/2 4 { <f aes d'>8 q q q q q q q q q q q } |
  \tuplet 3/2 4 { <g bes ees'>8 q q q q q } <g bes ees'>2 |
  \tuplet 3/2 4 { <g bes ees'>8\< q q q q q <bes ees' g'> q q q q q } |
  \tuplet 3/2 4 { <aes c' ees'>8\! q q q q q <g bes ees'> q q q q q } |
  \tuplet 3/2 4 { <f bes d'>8 q q q q q <f aes d'> q q q q q } |
  \tuplet 3/2 4 { <g bes ees'>8 q q q q q } <g bes ees'>4 r |
  \tuplet 3/2 4 { <aes c' ees'>8\mf q q q q q q q q q q q } |
  \tuplet 3/2 4 { <g bes ees'>8 q q q q q q q q q q q } |
  \tuplet 3/2 4 { <a c' ees'>8 q q q q q q q q q q q } |
  \tuplet 3/2 4 { <aes bes d'>8 q q q q q q q q q q q } |
  \tuplet 3/2 4 { <g bes ees'>8\> q q q q q <f aes d'> q q q q q\! } |
  <g bes ees'>1\fermata |
}

left = \fixed c {
  \global \clef bass \omit TupletNumber
  \tuplet 3/2 4 { ees,8 bes, g ees, bes, g ees, bes, g ees, bes, g } |
  \tuplet 3/2 4 { aes,8 ees c' aes, ees c' ees, bes, g ees, bes, g } |
  \tuplet 3/2 4 { bes,,8 f, aes, bes,, f, aes, bes,, f, aes, bes,, f, aes, } |
  \tuplet 3/2 4 { ees,8 bes, g ees, bes, g } <ees,, ees,>2 |
  \tuplet 3/2 4 { ees,8 bes, g ees, bes, g g, bes, ees g, bes, ees } |
  \tuplet 3/2 4 { aes,8 ees c' aes, ees c' ees, bes, g ees, bes, g } |
  \tuplet 3/2 4 { bes,,8 f, d bes,, f, d bes,, f, aes, bes,, f, aes, } |
  \tuplet 3/2 4 { ees,8 bes, g ees, bes, g } <ees,, ees,>4 r |
  \tuplet 3/2 4 { aes,8 ees c' aes, ees c' aes, ees c' aes, ees c' } |
  \tuplet 3/2 4 { g,8 bes, ees g, bes, ees g, bes, ees g, bes, ees } |
  \tuplet 3/2 4 { f,8 c a f, c a f, c a f, c a } |
  \tuplet 3/2 4 { bes,,8 f, aes, bes,, f, aes, bes,, f, d bes,, f, d } |
  \tuplet 3/2 4 { ees,8 bes, g ees, bes, g bes,, f, aes, bes,, f, aes, } |
  <ees,, ees,>1\fermata |
}

\score {
  <<
    \new Staff \with { instrumentName = "Voice" } { \new Voice = "v" \voice }
    \new Lyrics \lyricsto "v" \words
    \new PianoStaff \with { instrumentName = "Piano" } <<
      \new Staff \right
      \new Staff \left
    >>
  >>
  \layout { }
  \midi { }
}
