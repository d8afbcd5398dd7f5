\version "2.24.0"
% features: no printed time signature, pickup, repeats with first and second endings, eighth-note runs, staff size 22
#(set-global-staff-size 22)
\header {
  title = "The Hill Road Reel"
  composer = "Partivona test set"
}

tune = \relative c'' {
  \key d \major
  \time 4/4
  \omit Staff.TimeSignature
  \partial 8 a8 |
  \repeat volta 2 {
    d8 fis a fis d fis a fis | g8 b a g fis e d cis | \break
    d8 fis a fis d fis a d | cis8 a b cis d4 r8 a |
  }
  \alternative {
    { b8 g e g fis d d a | }
    { b'8 g e cis d4 r4 | }
  }
  \break
  \repeat volta 2 {
    fis8 a d a fis a d a | g8 b e b g b e b | \break
    fis8 a d fis e d cis b |
  }
  \alternative {
    { a8 g fis e d4 r4 | }
    { a'8 fis e cis d2 | }
  }
  \bar "|."
}

\score {
  \new Staff \tune
  \layout { }
  \midi { }
}
