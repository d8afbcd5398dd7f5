\version "2.24.0"
% features: hymn accompaniment in 3/4 in B flat minor (five flats), four voices two to a staff, voices dropping to whole-bar rests that fill a 3/4 bar, a bar where a whole staff rests, naturals, dotted halves, fermata
#(set-global-staff-size 22)
\header {
  title = "Evening Hymn"
  composer = "Partivona test set"
}

global = { \key bes \minor \time 3/4 }

soprano = {
  \global
  bes'4 bes' c'' | des''2 c''4 | bes'4 aes' ges' | f'2. | \break
  ges'4 aes' bes' | c''2 des''4 | c''4 bes' a' | bes'2. | \break
  R2. | f''4 ees'' des'' | c''2 bes'4 | a'2. | \break
  bes'4 des'' c'' | bes'4 aes' ges' | f'4 a'2 | bes'2.\fermata \bar "|."
}
alto = {
  \global
  f'4 f' ges' | f'2 f'4 | des'4 ees' ees' | c'2. |
  ees'4 f' ges' | f'2 f'4 | ees'4 des' c' | des'2. |
  f'4 ges' aes' | aes'4 ges' f' | ges'2 f'4 | f'2. |
  f'4 f' f' | ges'4 f' ees' | des'4 ees'2 | des'2. \bar "|."
}
tenor = {
  \global
  des'4 des' ees' | bes2 aes4 | bes4 c' bes | aes2. |
  R2. | aes4 ges f | a4 bes c' | bes2. |
  R2. | bes4 bes bes | c'2 des'4 | c'2. |
  des'4 bes aes | bes4 c' c' | bes4 c'2 | bes2. \bar "|."
}
bass = {
  \global
  bes,4 bes, aes, | bes,2 f,4 | ges,4 aes, aes, | f,2. |
  ees,4 f, ges, | f,2 bes,4 | f,4 ges, f, | bes,2. |
  R2. | des4 ees f | ees2 des4 | f2. |
  bes,4 bes, aes, | ges,4 aes, aes, | f,4 f,2 | bes,,2.\fermata \bar "|."
}

\score {
  \new PianoStaff <<
    \new Staff <<
      \clef treble
      \new Voice = "soprano" { \voiceOne \soprano }
      \new Voice = "alto" { \voiceTwo \alto }
    >>
    \new Staff <<
      \clef bass
      \new Voice = "tenor" { \voiceOne \tenor }
      \new Voice = "bass" { \voiceTwo \bass }
    >>
  >>
  \layout { }
  \midi { }
}
