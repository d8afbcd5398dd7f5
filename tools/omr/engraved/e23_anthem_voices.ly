\version "2.24.0"
% features: four-part anthem two to a staff whose rhythms differ, melismas under slurs, one voice holding while the other moves, a voice resting while the other sings, quarter rests inside a bar of one voice, dotted quarters against quarters, whole-bar rest of one voice, lyrics, fermata, staff size 19
#(set-global-staff-size 19)
\header {
  title = "Evening Anthem"
  composer = "Partivona test set"
}

global = { \key bes \major \time 4/4 }

soprano = \fixed c' {
  \global \voiceOne
  f4\mp g a bes | c'2( d'4) c' | bes4 a g2 | \break
  a4. bes8 c'4 a | bes2 a4 r | d'4 c'8( bes) a4 g | \break
  f1 | R1 | f4\mf a c' d' | \break
  c'4 d'8( ees') f'4. ees'8 | d'2 r4 c' | bes2. r4 | \break
  ees'2 d'4 c' | bes4( a8 g) a4 c' | bes1\fermata \bar "|."
}
alto = \fixed c' {
  \global \voiceTwo
  d2 f4 f | f4 e8 f g4 f | d4 f e2 |
  f2 f4 f | f4 e f r | f2 f4 e |
  c4 d ees2 | d4 c d2 | c2 f4 f |
  a4 bes2 a4 | bes8 a g f ees2 | d4 r f2 |
  g2 f4 f | f2 f4 ees | d1\fermata |
}
tenor = \fixed c {
  \global \voiceOne
  bes4 bes c' d' | c'2 bes4 a | bes4 c' c'2 |
  c'2 a4 c' | d'4 c' c' r | bes2 c'4 c' |
  a2 g | f4 a bes2 | a2. r4 |
  f2 f4. f8 | f2. ees4 | d4 f8 g a4 bes |
  bes4 c' d' a | bes4 c' c'2 | f1\fermata |
}
bass = \fixed c {
  \global \voiceTwo
  bes,2 f4 bes, | a,4 g, f,8 g, a, f, | g,4 f, c2 |
  f2 f4 f | bes,4 c f, r | bes,4 a, f c |
  R1 | bes,4 f, bes,2 | f,2 f4 d |
  f,4 f f ees | bes,4 c d8 c bes, a, | R1 |
  ees2 bes,4 f | d4 f f f, | bes,1\fermata |
}
verse = \lyricmode {
  Now the day is o -- ver, rest comes to all,
  qui -- et the fields and hills, where the shad -- ows fall.
  Light of the
  bright -- est and best, stay near, Lord,
  eve -- ning, stay with us,
  keep us in peace.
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
