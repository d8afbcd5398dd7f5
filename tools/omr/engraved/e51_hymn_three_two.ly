\version "2.24.0"
% features: hymn for four voices two to a staff with stems up and down, key of B-flat major, a first section in 3/2 with half-note beats, whole notes, dotted halves, quarter passing notes and half rests, a double bar, a second section in 6/4 with dotted-half beats and half-quarter groupings, a half rest in the middle of a 6/4 bar before a quarter upbeat, bars where the two voices of a staff share stems as chords, one verse of lyrics under the treble staff, dotted whole notes at the section ends, staff size 18
#(set-global-staff-size 18)
\header {
  title = "Hymn at Daybreak"
  composer = "Partivona test set"
}

global = { \key bes \major \time 3/2 }
second = { \bar "||" \time 6/4 }

soprano = \fixed c' {
  \global \voiceOne
  bes2 d'2 f'2 | es'2 d'4 c'4 bes2 | c'1 r2 |
  d'2 es'2 f'2 | \oneVoice <es' g'>2. <d' f'>4 <c' es'>2 \voiceOne | d'2 c'1 |
  f'2 es'4 d'4 c'2 | bes1. |
  \second
  f'2. d'4 es'4 f'4 | g'2 f'4 es'2 d'4 | c'2. f'2. |
  \oneVoice <bes d'>4 <c' es'>4 <d' f'>4 <es' g'>2 <d' f'>4 \voiceOne | es'2 c'4 d'2 bes4 | c'2. r2 c'4 |
  d'2 es'4 f'2 g'4 | f'2 es'4 d'2 c'4 | bes1. \bar "|."
}
alto = \fixed c' {
  \global \voiceTwo
  f2 f2 a2 | g2 f2 g2 | a1 a2 |
  bes2 c'2 c'2 | s1. | bes2 a1 |
  d'2 c'2 a2 | f1. |
  \second
  d'2. bes4 c'4 d'4 | es'2 d'4 c'2 bes4 | a2. c'2. |
  s1. | c'2 a4 bes2 g4 | a2. r2 a4 |
  bes2. bes2 es'4 | d'2 c'4 bes2 a4 | f1.
}
tenor = \fixed c {
  \global \voiceOne
  d'2 bes2 c'2 | bes2 bes2 d'2 | c'1 r2 |
  r2 g2 a2 | bes2. bes4 g2 | \oneVoice <f bes>2 <f, a>1 \voiceOne |
  bes2 g2 f2 | d'1. |
  \second
  d'2. f4 g4 bes4 | bes2 bes4 g2 f4 | \oneVoice <f c'>2. <f, a>2. \voiceOne |
  f4 g4 a4 bes2 bes4 | g2 f4 f2 d4 | c'2. c'2 a4 |
  f2 g4 f2 bes4 | bes2 a4 f2 f4 | d'1.
}
bass = \fixed c {
  \global \voiceTwo
  bes,2 d2 f2 | es2 d2 g,2 | f1 f,2 |
  g,2 c2 f2 | es2. d4 c2 | s1. |
  bes,2 c2 f2 | bes,1. |
  \second
  bes,2. d4 c4 bes,4 | es2 d4 c2 bes,4 | s1. |
  bes,2. es2 bes,4 | c2 f4 bes,2 g,4 | f2. f,2 f4 |
  bes,2 es4 d2 es4 | d2 f4 f2 f,4 | bes,1.
}
verse = \lyricmode {
  O light that breaks up -- on the hill,
  come, shine on field and mead -- ow still,
  and light our path -- way.
  When eve -- ning falls and all the shad -- ows come,
  be thou our lamp, our guid -- ing star, our rest,
  and lead thy wea -- ry chil -- dren safe -- ly home.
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
