\version "2.24.0"
% features: piano, etude in C sharp minor (four sharps), sixteenth sextuplets with their printed 6 in both hands, thirty-second runs, dotted eighths, double sharps, naturals, two voices in the right hand in one bar, fingerings above notes, rests inside bars, fermata
#(set-global-staff-size 18)
\header {
  title = "Etude"
  composer = "Partivona test set"
}

upper = {
  \key cis \minor \time 4/4
  \tuplet 6/4 { cis''16-1\mf dis'' e'' fis'' gis'' a'' } b''4-5 \tuplet 6/4 { a''16 gis'' fis'' e'' dis'' cis'' } bis'4-2 |
  cis''8 e'' \tuplet 6/4 { gis''16 fis'' e'' dis'' cis'' b' } a'8 cis'' \tuplet 6/4 { e''16 dis'' cis'' b' a' gis' } |
  fis'32-1 gis' a' b' cis'' dis'' e'' fis'' gis''8 r8 e'32 fis' gis' a' b' cis'' dis'' e'' fis''8 r8 | \break
  gis''2~ gis''8 fis''16 e'' dis''8 cis'' |
  \tuplet 6/4 { a'16-1 cis'' e'' a'' e'' cis'' } \tuplet 6/4 { a'16 cis'' e'' a'' e'' cis'' } \tuplet 6/4 { gis'16 bis' dis'' gis'' dis'' bis' } \tuplet 6/4 { gis'16 bis' dis'' gis'' dis'' bis' } |
  cis''4 r8 cis''32 dis'' e'' fis'' gis''4 r8. b'16 | \break
  a'16 cis'' e'' a'' \tuplet 6/4 { gis''16 fis'' e'' dis'' cis'' b' } a'32 b' cis'' dis'' e'' fis'' gis'' a'' b''4 |
  << { cis'''2 b''4 a'' } \\ { e''4 dis'' e'' fis'' } >> |
  \tuplet 6/4 { gis''16-3\f fisis'' gis'' a'' gis'' fis'' } e''4 \tuplet 6/4 { dis''16 cisis'' dis'' e'' dis'' cis'' } bis'4 | \break
  cis''32 dis'' e'' fis'' gis'' a'' b'' cis''' d'''4 cis'''32 b'' a'' gis'' fis'' e'' dis'' cis'' b'4 |
  a'8. b'16 cis''8. dis''16 \tuplet 6/4 { e''16 fis'' gis'' a'' gis'' fis'' } e''8 dis'' | cis''2.\fermata r4 \bar "|."
}
lower = {
  \key cis \minor \time 4/4 \clef bass
  cis4 <e gis> gis,4 <bis, dis fis> | a,4 <cis e> a,4 <cis e> | fis,4 <a, cis> e,4 <gis, b,> |
  gis,4 <bis, dis fis> gis,,2 | a,2 gis,2 | cis8 gis, e gis, cis4 r4 |
  fis,4 <a, cis> b,,4 <a, dis> | e,4 <gis, b,> a,,4 <a, dis> | cis4 r4 gis,4 r4 |
  \tuplet 6/4 { a,,16 e, a, cis e a } r4 \tuplet 6/4 { fis,,16 cis, fis, a, cis fis } r4 |
  gis,,4 gis, gis,, gis, | <cis, gis, cis>2.\fermata r4 \bar "|."
}

\score {
  \new PianoStaff <<
    \new Staff = "right" \upper
    \new Staff = "left" \lower
  >>
  \layout { }
  \midi { }
}
