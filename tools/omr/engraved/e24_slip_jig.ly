\version "2.24.0"
% features: slip jig in 9/8 with dotted quarters, quarter-eighth pairs and eighth runs, pickup, repeats with first and second endings, tie across the bar, dynamics, fermata, staff size 21
#(set-global-staff-size 21)
\header {
  title = "The Mossy Bank"
  composer = "Partivona test set"
}

tune = \fixed c' {
  \key d \major
  \time 9/8
  \partial 8 a8\mf |
  \repeat volta 2 {
    d'4 fis'8 a'4 fis'8 e'4 d'8 | g'4 b'8 a'4 fis'8 d'4. | \break
    e'4. e'4 fis'8 g'8 fis' e' | d'4 fis'8 a'8 g' fis' e'4 cis'8 |
  }
  \alternative {
    { d'4. d'4 r8 r4 a8 | }
    { d'4. d'4 fis'8 a'4 b'8 | }
  }
  \break
  \repeat volta 2 {
    a'4.\f b'4 a'8 fis'4 d'8 | g'4. a'4 g'8 e'4 cis'8 | \break
    b4 d'8 g'4 b'8 a'4 fis'8~ | fis'4 d'8 e'8 fis' g' fis'4 e'8 |
  }
  \alternative {
    { d'4. d'4 fis'8 a'4 b'8 | }
    { d'4. d'4.\fermata r4. | }
  }
  \bar "|."
}

\score {
  \new Staff \tune
  \layout { }
  \midi { }
}
