\version "2.24.0"
% features: piano, nocturne in 12/8 in B major (five sharps), wide left-hand arpeggios in eighths over two octaves, right-hand dotted rhythms (dotted eighth, sixteenth, eighth), dotted quarters and dotted halves, two voices in the right hand in places, naturals, ties, rests inside a bar, pedal marks, hairpins, fermata
#(set-global-staff-size 20)
\header {
  title = "Nocturne"
  composer = "Partivona test set"
}

upper = {
  \key b \major \time 12/8
  fis''4.\p dis''8. e''16 fis''8 b''4.\< ais''8. gis''16 fis''8\! |
  gis''4.~ gis''8 fis'' e'' dis''4. cis''4. | \break
  << { b'4. e''8. dis''16 e''8 gis''4. fis''4 e''8 } \\ { gis'4. b'4. e'4. dis'4. } >> |
  fis''4. fis''8. g''16 fis''8 ais'4. cis''4. | \break
  b'4.\pp dis''8. cis''16 b'8 fis''2. |
  e''8. fis''16 gis''8 b''4.~ b''4. ais''8 gis'' fis'' | \break
  << { gis''4. fis''4. e''8. dis''16 cis''8 dis''4. } \\ { e''4. cis''4. cis''4. b'4. } >> |
  cis''2. r4. fis'8 gis' ais' | \break
  b'4.\> dis''8. e''16 fis''8 d''4. cis''4.\! | b'2.~ b'4. r4.\fermata \bar "|."
}
lower = {
  \key b \major \time 12/8 \clef bass
  b,,8\sustainOn fis, b, dis b, fis, b,,8\sustainOff\sustainOn fis, b, dis b, fis, |
  e,8\sustainOff\sustainOn b, e gis e b, fis,8\sustainOff\sustainOn cis e ais e cis |
  e,8\sustainOff\sustainOn b, e gis e b, b,,8\sustainOff\sustainOn fis, b, dis b, fis, |
  fis,8\sustainOff\sustainOn cis fis ais fis cis fis,8 cis e ais e cis |
  b,,8\sustainOff\sustainOn fis, b, dis b, fis, b,,8 fis, b, dis b, fis, |
  e,8\sustainOff\sustainOn b, e gis e b, fis,8\sustainOff\sustainOn cis fis ais fis cis |
  cis,8\sustainOff\sustainOn gis, cis e cis gis, fis,8\sustainOff\sustainOn cis e ais e cis |
  fis,8 cis e ais e cis fis,8 cis e ais e cis\sustainOff |
  b,,8\sustainOn fis, b, dis b, fis, g,8\sustainOff\sustainOn d g b g d |
  b,,8\sustainOff\sustainOn fis, b, dis b, fis, b,,2.\fermata\sustainOff \bar "|."
}

\score {
  \new PianoStaff <<
    \new Staff = "right" \upper
    \new Staff = "left" \lower
  >>
  \layout { }
  \midi { }
}
