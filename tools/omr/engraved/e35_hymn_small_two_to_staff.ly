\version "2.24.0"
% features: hymn in E major (four sharps) in a small staff size, four voices two to a staff with stems up and down, a pickup quarter, dotted quarter-eighth pairs and passing eighths in single voices while the other voice of the staff holds, shared heads on unisons, a final bar that completes the pickup, ledger lines below the treble staff, lyrics between the staves, fermatas, staff size 16
#(set-global-staff-size 16)
\header {
  title = "Evening Hymn"
  composer = "Partivona test set"
}

global = { \key e \major \time 4/4 \partial 4 }

soprano = \fixed c'' {
  \global \voiceOne
  b,4 | e4 dis cis b, | a,4 gis, fis, b, | gis,4. a,8 b,4 cis | b,2.\fermata b,4 |
  cis4 cis b, gis, | a,4 b, cis dis | e4 b, cis ais, | b,2.\fermata b,4 |
  e4 fis gis e | cis4 dis e b, | cis8 dis e4 dis cis | b,2.\fermata gis,4 |
  a,4 cis b, gis, | fis,4. gis,8 a,4 fis, | e,4 gis, fis,4. e,8 | e,2.\fermata \bar "|."
}
alto = \fixed c'' {
  \global \voiceTwo
  gis,4 | gis,4 b, a, gis, | fis,4 e, dis, dis, | e,4 e,8 fis, gis,4 a, | gis,2. gis,4 |
  a,4 a, gis, e, | e,4 gis, a, a, | gis,4 gis, gis, fis,8 e, | dis,2. dis,4 |
  e,4 a, b, b, | a,4 a, gis, gis, | a,4 b, b, ais, | b,2. e,4 |
  e,4 e, e, e, | dis,4 e,8 dis, cis,4 dis, | cis,4 e, dis, dis, | b,,2.
}
tenor = \fixed c {
  \global \voiceOne
  b4 | b4 b e' e' | cis'4 b b b | b4 b e' e' | e'2. e'4 |
  e'4 e' e' b | cis'4 e' e' fis' | e'4 e' e' cis' | fis2. fis4 |
  gis4 cis' e' e' | e'4 fis' e' e' | e'4 fis' fis'8 e' e'4 | dis'2. b4 |
  cis'4 a b b | b4 b a a | a4 b a4. gis8 | gis2.
}
bass = \fixed c {
  \global \voiceTwo
  e4 | e4 gis a e | fis4 gis b, b, | e4 e8 dis cis4 a, | e2. e4 |
  a4 fis e e | cis4 b, a, fis, | cis4 e cis fis | b,2. b,4 |
  cis4 a gis gis | a4 fis cis e | fis4 dis fis fis | b,2. e4 |
  a,4 a, gis, cis | b,4 gis, a, b, | cis4 gis, b, b, | e,2.
}
verse = \lyricmode {
  Now the day is o -- ver, night is draw -- ing nigh, sha -- dows of the eve -- ning
  steal a -- cross the sky. Now the dark -- ness gath -- ers, stars be -- gin to peep,
  birds and beasts and flow -- ers soon will be a -- sleep, rest for all the wea -- ry,
  peace up -- on the deep.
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
