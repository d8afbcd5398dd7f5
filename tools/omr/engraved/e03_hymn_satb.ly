\version "2.24.0"
% features: choir two to a staff (soprano/alto, tenor/bass, stems up and down), lyrics between the staves, shared rhythm with passing eighths, ties
\header {
  title = "Morning Hymn"
  composer = "Partivona test set"
}

global = { \key g \major \time 4/4 }

soprano = \relative c'' {
  \global \voiceOne
  b4 b a g | c4 b a2 | b4 d c b | a2 g | \break
  g4 a b c | d4 e d2 | e4 d c b | a1 | \break
  b4 c d b | e4 d8 c b4 a | g4 a b c | d2 d | \break
  e4 d c b | a4 g8 a b4 a | g1~ | g1 \bar "|."
}
alto = \relative c' {
  \global \voiceTwo
  d4 g fis e | e4 g fis2 | g4 g e g | fis2 d | 
  e4 fis g e | g4 g fis2 | g4 g e g | fis1 |
  g4 g fis g | g4 fis8 e d4 d | e4 fis g e | fis2 fis |
  g4 g e g | e4 e d d | d1~ | d1
}
tenor = \relative c' {
  \global \voiceOne
  g4 d d b | c4 d d2 | d4 b c d | d4 c b2 |
  b4 d d c | b4 c a2 | c4 b c d | d1 |
  d4 e a, d | c4 a b fis | b4 d d c | a2 a |
  c4 b a d | c4 b8 c d4 c | b1~ | b1
}
bass = \relative c {
  \global \voiceTwo
  g4 g d e | a4 g d2 | g4 g a e | d2 g, |
  e'4 d g a | g4 c, d2 | c4 g' a e | d1 |
  g4 c, d g | c,4 d g, d' | e4 d g a | d,2 d |
  c4 g' a g | c,4 e g fis | g1~ | g1
}
verse = \lyricmode {
  Wake, for the light is break -- ing, hills in the morn -- ing glow;
  birds from their nests are wak -- ing, sing -- ing be -- low.
  Lift up your eyes and lis -- ten, where the bright wa -- ters run and
  all the green mea -- dows glis -- ten in the sun.
}

\score {
  \new ChoirStaff <<
    \new Staff <<
      \clef treble
      \new Voice = "soprano" \soprano
      \new Voice = "alto" \alto
    >>
    \new Lyrics \lyricsto "soprano" \verse
    \new Staff <<
      \clef bass
      \new Voice = "tenor" \tenor
      \new Voice = "bass" \bass
    >>
  >>
  \layout { }
  \midi { }
}
