\version "2.24.0"
% features: piano, a song without words in E major (four sharps), 4/4, a melody in held halves, dotted quarters and tied notes with stems up over an inner voice of continuous sixteenths with stems down on the same right-hand staff, heads of the two voices meeting on unisons, bars where the left hand's sixteenths rise into the right-hand staff and fall back under one beam (beams crossing between the staves, kneed), a left hand of halves and quarters in the other bars, an accidental in the inner voice, dynamics, fermata, staff size 18
#(set-global-staff-size 18)
\header {
  title = "Song without Words"
  composer = "Partivona test set"
}

global = { \key e \major \time 4/4 }

melody = \fixed c'' {
  b,2\p e4. fis8 | gis2 fis4 e | e4. dis8 cis2~ | cis4 b, b,2 |
  cis2 dis4. e8 | fis2~ fis4 e | dis4. e8 fis4 gis | e4 dis b,2 |
  b2\mf a4. gis8 | gis2 fis4 e | cis4. dis8 e4 fis | e1\fermata |
}

inner = \fixed c' {
  e16 gis b gis e gis b gis e gis b gis e gis b gis |
  e16 gis b gis e gis b gis dis fis b fis dis fis a fis |
  e16 a cis' a e a cis' a fis a cis' a fis a cis' a |
  dis16 fis b fis dis fis b fis cis e ais e cis e ais e |
  s1 | s1 | s1 | s1 |
  e16 gis b e' e gis b e' fis a cis' a fis a cis' a |
  e16 gis b gis e gis b gis dis fis b fis dis fis a fis |
  e16 a cis' a e a cis' a e gis b gis dis fis a fis |
  e16 gis b gis e gis b gis e2 |
}

upper = {
  \global
  << \melody \\ \inner >> \bar "|."
}

lower = \fixed c {
  \global \clef bass
  e,2 gis,2 | a,2 b,2 | a,2 fis,2 | b,2 fis,2 | \shiftOff
  a,16 e a \change Staff = "up" cis' e' cis' \change Staff = "down" a e
  b,16 fis a \change Staff = "up" dis' fis' dis' \change Staff = "down" a fis |
  fis,16 cis fis \change Staff = "up" a cis' a \change Staff = "down" fis cis
  cis16 gis cis' \change Staff = "up" e' gis' e' \change Staff = "down" cis' gis |
  b,16 fis b \change Staff = "up" dis' fis' dis' \change Staff = "down" b fis
  b,16 fis a \change Staff = "up" dis' fis' dis' \change Staff = "down" a fis |
  e,16 b, e \change Staff = "up" gis b gis \change Staff = "down" e b,
  e,16 b, e \change Staff = "up" gis b e' \change Staff = "down" b, gis, |
  e2 cis2 | b,2 b,,2 | a,4 fis, gis, b, | e,1\fermata |
}

\score {
  \new PianoStaff <<
    \new Staff = "up" \upper
    \new Staff = "down" \lower
  >>
  \layout { }
  \midi { }
}
