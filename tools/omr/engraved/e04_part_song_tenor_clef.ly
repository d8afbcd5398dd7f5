\version "2.24.0"
% features: treble clef with an 8 below for the tenor, soprano and alto two to a staff in 6/8 with eighths, voices that drop out for part of a bar without a rest, lyrics
#(set-global-staff-size 17)
\header {
  title = "The Ferryman"
  composer = "Partivona test set"
}

global = { \key f \major \time 6/8 }

soprano = \relative c'' {
  \global \voiceOne
  c4 a8 f4 a8 | bes4 g8 e4 c8 | f8 g a bes c d | c4. a4 r8 | \break
  a4 c8 bes4 g8 | a4 f8 g4 e8 | f8 e f g a bes | a4. g4 r8 | \break
  c4 c8 d4 bes8 | c4 a8 f4 a8 | bes4 g8 a8 f g | e4. c4 r8 | \break
  f4 a8 c4 a8 | bes4 d8 c4 bes8 | a8 g f g4 e8 | f4. f4 r8 \bar "|."
}
alto = \relative c' {
  \global \voiceTwo
  f4 f8 c4 f8 | g4 e8 c4 s8 | c8 e f g a bes | a4. f4 s8 |
  f4 a8 g4 e8 | f4 c8 e4 c8 | d8 c d e f g | f4. e4 s8 |
  a4 a8 bes4 g8 | a4 f8 c4 f8 | g4 e8 f8 d e | c4. s4. |
  c4 f8 a4 f8 | g4 bes8 a4 g8 | f8 e d e4 c8 | c4. c4 s8
}
tenor = \relative c' {
  \global
  a4 c8 a4 c8 | c4 c8 g4 e8 | a8 c c d c bes | a4. c4 r8 |
  c4 f8 d4 c8 | c4 a8 c4 g8 | a8 g a c c d | c4. c4 r8 |
  f4 f8 f4 d8 | f4 c8 a4 c8 | d4 c8 c8 a bes | g4. e4 r8 |
  a4 c8 f4 c8 | d4 f8 f4 d8 | c8 bes a c4 bes8 | a4. a4 r8
}
bass = \relative c {
  \global
  f4 f8 f4 f8 | e4 c8 c4 c8 | f8 e d g f e | f4. f4 r8 |
  f4 f8 g4 c,8 | f4 f8 c4 c8 | d8 e d c f e | f4. c4 r8 |
  f4 f8 bes,4 bes8 | f'4 f8 f4 f8 | g4 c,8 f8 d c | c4. c4 r8 |
  f4 f8 f4 f8 | bes,4 bes8 f'4 g8 | c,8 c d c4 c8 | f4. f4 r8
}
words = \lyricmode {
  Row me ov -- er, row me ov -- er,
  cross the wa -- ter wide and grey;
  light is fad -- ing, wind is ris -- ing,
  car -- ry me a -- way.
  Oars are dip -- ping, oars are dip -- ping,
  hear them on the quiet stream,
  take me home be -- fore the dark -- ness,
  home to rest and dream.
}

\score {
  \new ChoirStaff <<
    \new Staff <<
      \clef treble
      \new Voice = "soprano" \soprano
      \new Voice = "alto" \alto
    >>
    \new Lyrics \lyricsto "soprano" \words
    \new Staff { \clef "treble_8" \new Voice = "tenor" \tenor }
    \new Staff { \clef bass \new Voice = "bass" \bass }
  >>
  \layout { }
  \midi { }
}
