\version "2.24.0"
% features: cello part with clef changes between bass and treble inside a line, slurred eighths and 16ths, accidentals, staff size 16
#(set-global-staff-size 16)
\header {
  title = "Air and Variation (Violoncello)"
  composer = "Partivona test set"
}

\score {
  \new Staff \fixed c {
    \clef bass
    \key c \major
    \time 4/4
    c4 e g c' | e'4 d'8( c') b4 a | g4 a b c' | d'2 g | \break
    a8( b c' d') e'( fis' g' a') | \clef treble b'4 c'' d'' e'' | f''8( e'' d'' c'') b'( a' g' f') | \clef bass e'2 c' | \break
    d16 e f g a b c' d' e'8 d' c' b | a8 gis a b c'2 | \clef treble d''16 e'' f'' e'' d'' c'' b' a' gis'8 a' b' c'' | \clef bass a2 e | \break
    f8 a c' a g b d' b | e8 g bes g f a c' a | d16 fis a c' fis' e' d' c' b a g f e d c b, | c1 \bar "|."
  }
  \layout { }
  \midi { }
}
