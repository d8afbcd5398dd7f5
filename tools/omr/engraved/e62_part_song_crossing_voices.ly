\version "2.24.0"
% features: part song for four voices two to a staff (soprano and alto, tenor and bass) in G major, 3/4, stems up and down, heads shared on unisons, the alto crossing above the soprano and the tenor below the bass for a few notes, one voice resting (quarter and half rests) while the other of its staff sings, dotted quarter-eighth and dotted eighth-sixteenth figures, ties across the bar line and inside a bar, passing eighths in one voice while the other holds, lyrics between the staves, a pickup, fermata, staff size 18
#(set-global-staff-size 18)
\header {
  title = "The Linden Tree"
  composer = "Partivona test set"
}

global = { \key g \major \time 3/4 \partial 4 }

soprano = \fixed c' {
  \global \voiceOne
  d4 | g4. a8 b4 | b4 a g | c'4. b8 a g | fis2 d4 |
  g4 g8. a16 b4 | d'2 c'4~ | c'4 b a | b2 r4 |
  r4 d' d' | e'4. d'8 c' b | a4 a b~ | b4 a g |
  e'4. d'8 c'4 | b4 a8. g16 a4 | g2.\fermata \bar "|."
}
alto = \fixed c' {
  \global \voiceTwo
  d4 | d4. fis8 g4 | g4 fis e | e4. g8 fis e | d2 d4 |
  d4 e8. fis16 g4 | b2 a4~ | a4 g fis | g2 d4 |
  g4 b b | c'4. b8 a g | fis4 fis g~ | g4 b a |
  g4 a8 b c'4 | g4 e8. e16 fis4 | d2.\fermata
}
tenor = \fixed c {
  \global \voiceOne
  b4 | b4. d'8 d'4 | d'4 d' b | c'4 c'8 e' d' c' | a2 r4 |
  b4 c'8. c'16 d'4 | d'2 e'4 | d'2 d'4 | d'2 b4 |
  b4 d' g | g4. g8 e' d' | d'4 d' d'~ | d'4 c' b |
  c'4. b8 a4 | d'4 c'8. b16 c'4 | b2.\fermata
}
bass = \fixed c {
  \global \voiceTwo
  g,4 | g,4. d8 g4 | g4 d e | a,4. a,8 d e | d2 c4 |
  b,4 c8. c16 b,4 | g2 a4 | d2 d4 | g,2 r4 |
  r4 g b | c4. e8 a b | d'4 d g~ | g4 d e |
  c4. d8 e4 | d4 d d | g,2.\fermata
}
verse = \lyricmode {
  Be -- neath the lin -- den by the gate the sum -- mer eve -- ning falls,
  and swal -- lows cir -- cle low and late a -- bove the gar -- den walls;
  the bells ring out a -- cross the fields, and now all is still.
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
