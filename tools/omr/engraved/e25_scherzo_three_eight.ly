\version "2.24.0"
% features: scherzo in 3/8 with one beat a bar and many short measures, sixteenth runs, staccato dots, quarter-eighth bars, whole-bar rests, dynamics, D.C. text, fermata, staff size 18
#(set-global-staff-size 18)
\header {
  title = "Scherzo"
  composer = "Partivona test set"
}

tune = \fixed c' {
  \key a \minor
  \time 3/8
  e'8-.\p a'-. c''-. | b'4 gis'8 | a'8-. e'-. c'-. | a4 r8 |
  d'8 f' a' | gis'8 e' d' | c'8 b a | e'4. | \break
  a16\f b c' d' e' f' | e'8 d' c' | b16 c' d' e' f' g' | f'8 e' d' |
  c'8 e' a' | gis'4 e'8 | a'8 r r | R4. | \break
  c''8-.\p c''-. c''-. | d''4 c''8 | b'8-. b'-. b'-. | c''4 b'8 |
  a'8 a' a' | b'4 a'8 | gis'8 fis' e' | e''4. | \break
  e''8\f d'' c'' | b'4 a'8 | d''8 c'' b' | a'4 gis'8 |
  a'16 gis' a' b' c'' d'' | e''8 c'' a' | b'8 gis' e' | a'4.\fermata_\markup { \italic "D.C." } \bar "|."
}

\score {
  \new Staff \tune
  \layout { }
  \midi { }
}
