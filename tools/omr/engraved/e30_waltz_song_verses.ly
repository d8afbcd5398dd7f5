\version "2.24.0"
% features: waltz song for voice and piano in 3/4, three verses of lyrics, the voice unbeamed with slurred melismas under beams, a tie over a bar line, a voice rest while the piano plays grace notes, waltz bass of a low note and two after-beat chords, right-hand after-beat chords, accidentals in dense chords, arpeggio signs, tempo text, hairpins, fermatas, staff size 18
#(set-global-staff-size 18)
\header {
  title = "Lilac Time"
  composer = "Partivona test set"
}

voice = \fixed c' {
  \key f \major \time 3/4 \autoBeamOff
  \tempo "Tempo di valse"
  R2. | c'4\p f'4 a'4 | c''2 a'8[( g']) | f'4 e'8 f' g'4 | \break
  a'2. | bes'4 a'8. g'16 f'4 | e'4 d'8 e' f'4 | g'2.~ | \break
  g'4 r r | a'4\mf c''4 a'4 | g'8[( f' e' f']) g'4 | a'4 bes'8 c'' d''4 | \break
  c''2 r4 | d''4\< c''8 bes' a'4\! | g'2 e'4 | f'2.\fermata \bar "|."
}

verseOne = \lyricmode {
  \set stanza = "1."
  When li -- lacs bloom in the gar -- den, and
  swal -- lows fly o -- ver the lane,
  I wait by the gate,
  the sum -- mer is here a -- gain.
}

verseTwo = \lyricmode {
  \set stanza = "2."
  When ro -- ses fade by the ri -- ver, and
  shad -- ows grow long on the hill,
  I walk by the mill,
  the wa -- ter is cool and still.
}

verseThree = \lyricmode {
  \set stanza = "3."
  When snow lies deep on the mea -- dow, and
  fires are bright in the hall,
  I sing as of old,
  the song that we loved o'er all.
}

right = \fixed c' {
  \key f \major \time 3/4
  <c' f' a'>2.\arpeggio\p |
  r4 <a c' f'> q | r4 <a c' f'> q | r4 <bes c' e'> q |
  r4 <a c' f'> q | r4 <bes d' f'> q | r4 <bes c' e' g'> q | r4 <bes c' e'> q |
  c''4 \acciaccatura bes'8 a'4 \acciaccatura a'8 g'4 |
  r4 <a c' f'> q | r4 <bes c' e'> q | r4 <bes d' f'> q |
  r4 <a cis' e'> q | r4 <bes d' f'> <b d' f' aes'> | r4 <bes c' e'> <bes c' e' g'> |
  <a c' f' a'>2.\arpeggio\fermata |
}

left = \fixed c {
  \key f \major \time 3/4 \clef bass
  <f,, f,>2. |
  f,4 <a, c f> q | f,4 <a, c f> q | c,4 <bes, c e> q |
  f,4 <a, c f> q | bes,,4 <bes, d f> q | c,4 <bes, c e> q | c,4 <bes, c e> q |
  c,4 <bes, c e> q |
  f,4 <a, c f> q | c,4 <bes, c e> q | bes,,4 <bes, d f> q |
  a,,4 <a, cis e> q | bes,,4 <bes, d f> <b, d f> | c,4 <bes, c e> <bes, c e g> |
  <f,, f,>2.\fermata |
}

\score {
  <<
    \new Staff \with { instrumentName = "Voice" } { \new Voice = "v" \voice }
    \new Lyrics \lyricsto "v" \verseOne
    \new Lyrics \lyricsto "v" \verseTwo
    \new Lyrics \lyricsto "v" \verseThree
    \new PianoStaff \with { instrumentName = "Piano" } <<
      \new Staff \right
      \new Staff \left
    >>
  >>
  \layout { }
  \midi { }
}
