\version "2.24.0"
% features: song for voice and piano, the voice unbeamed with a dotted eighth-sixteenth pair, a slurred melisma, a tie inside a bar and a whole-bar rest, the piano right hand in two voices that share heads on unisons, rests in both voices, a key change from A minor to A major, tempo and expression texts, hairpins, a fermata, staff size 19
#(set-global-staff-size 19)
\header {
  title = "The Linden Tree"
  composer = "Partivona test set"
}

voice = \fixed c' {
  \key a \minor \time 4/4 \autoBeamOff
  \tempo "Langsam"
  r2 r4 e'4 | a'4. b'8 c''4 b'8 a' | gis'4 e' r e'8 e' | \break
  f'4 e'8 d' c'4 d'8. e'16 | e'2~ e'8 r r4 | R1 | \break
  c''4 b'8 a' gis'4. a'8 | b'4 c''8[( b']) a'4 a' | \key a \major cis''4 cis''8 d'' e''4 cis''8 a' | \break
  b'4\< cis''8 d'' e''4.\! d''8 | cis''4 b'8. a'16 b'2 | a'1\fermata \bar "|."
}

words = \lyricmode {
  Be -- fore the gate there stands a lin -- den,
  I dreamed be -- neath its shade so ma -- ny dreams,
  I cut up -- on its bark a word of love,
  and now I hear its leaves a -- gain,
  they call to me, come here,
  come home.
}

right = \fixed c' {
  \key a \minor \time 4/4
  << { e'4^\markup \italic "dolce" e' e' e' | e'4 a' a' a' | e'4 e' e' e' |
       f'4 f' e' e' | e'2 e'4 r | e'4 a' c'' b'8 a' |
       e'4 e' e' e' | e'4 e' e' e' | \key a \major e'4 e' e' e' |
       e'4 e' e' fis' | e'4 e' e' e' | e'1 | }
  \\ { e'4 d' c' b | c'4 e' e' e' | b4 b d' d' |
       d'4 d' c' b | c'2 b4 r | c'4 e' e' e' |
       a4 b c' c' | gis4 a c' cis' | \key a \major cis'4 cis' e' cis' |
       d'4 d' e' d' | cis'4 d' d' d' | cis'1 | } >>
}

left = \fixed c {
  \key a \minor \time 4/4 \clef bass
  a,2\p e, | a,2 c | e,2 gis, | d2 a, | a,2 e,4 r | a,4 c e a |
  a,2 f | e2 e, | \key a \major a,2 cis | d2 b, | e2 e, | a,1\fermata |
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
