\version "2.24.0"
% features: solo part with cue-size notes during its rests, whole-bar rests, dynamics, hairpins, slurs, ties across bar lines, grace notes, staff size 18
#(set-global-staff-size 18)
\header {
  title = "Pastorale (Flute)"
  composer = "Partivona test set"
}

\score {
  \new Staff \relative c'' {
    \key g \major
    \time 3/4
    R2.*2 |
    << { \voiceTwo r2 r4 } \new CueVoice { \voiceOne d,8 e fis g a b } >> \oneVoice |
    c2.\p~ | \break
    c4 b( a) | g4( fis e) | d2.~ | d4 r4 r4 |
    << { \voiceTwo R2. } \new CueVoice { \voiceOne b'4 a g } >> \oneVoice | \break
    << { \voiceTwo r4 r4 r4 } \new CueVoice { \voiceOne fis2 e4 } >> \oneVoice |
    g4\mf\<( a b) | c4( d e)\! | d2\f \acciaccatura e8 d8 c | b2.~ | \break
    b4 a8( g fis g) | a2.\> | g4 fis8( e d4)\! | r4 r4 d'4\pp~ | \break
    d4 c8( b a b) | g2.~ | g4 r4 r4 \bar "|."
  }
  \layout { }
  \midi { }
}
