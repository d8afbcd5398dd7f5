\version "2.24.0"
% features: piano, classical sonatina in 4/4, Alberti bass in eighths and sixteenths, right-hand sixteenth scales, two voices in the right hand in places, key change to D major and back, naturals, fingerings above notes, dynamics, hairpins, slurs, pedal marks, fermatas
#(set-global-staff-size 18)
\header {
  title = "Sonatina in G"
  composer = "Partivona test set"
}

upper = {
  \key g \major \time 4/4
  d''2-5\f( b'4 g') | a'16-2( b' c'' d'' e'' fis'' g'' a'' b''4) r4 |
  << { c'''4-5 b'' a'' g'' } \\ { e''2 d'' } >> | fis''8( g'' a''4) d''2 | \break
  g'16-1\p( fis' g' a' b' a' b' c'' d''4) r4 | e''16-5( d'' c'' b' a' g' fis' e' d'4) r4 |
  << { b'2 c''4 d'' } \\ { g'4 g' a' fis' } >> | g'2 r2 | \break
  \key d \major a''2-5\p fis''4 d'' | e'16-1\<( fis' g' a' b' cis'' d'' e'' fis''4\!) r4 |
  << { g''4.( fis''8 e''4 d'') } \\ { b'2 a' } >> | cis''8-3 d'' e'' cis'' d''2\fermata | \break
  \key g \major d''2-5\mf( b'4 g') | c''16-4( b' a' g' f' e' d' c' b4) r4 |
  << { a'4 d'' b' g' } \\ { fis'2 d' } >> | g'1\fermata \bar "|."
}
lower = {
  \key g \major \time 4/4 \clef bass
  g,8\sustainOn d b d g, d b d\sustainOff | fis,8 d a d g, d b d |
  c16 g e g c g e g b, g d g b, g d g | d8 a fis a d,2 |
  g,8 d b d fis, d a d | c8 e g e d fis a fis |
  g,16 d b d g, d b d a, e c' e d fis c' fis | g,2 r2 |
  \key d \major d8\sustainOn a fis a d a fis a\sustainOff | cis8 a e a d a fis a |
  g,8 d b d a, e cis' e | a,8 e g e d2\fermata |
  \key g \major g,8 d b d g, d b d | a,8 e c' e d, a fis a |
  d8 a fis a g, d b d | g,1\fermata \bar "|."
}

\score {
  \new PianoStaff <<
    \new Staff = "right" \upper
    \new Staff = "left" \lower
  >>
  \layout { }
  \midi { }
}
