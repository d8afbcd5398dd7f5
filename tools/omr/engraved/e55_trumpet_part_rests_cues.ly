\version "2.24.0"
% features: orchestral part for trumpet in B-flat on one staff, multi-measure rests of several bars with their numbers over them, boxed rehearsal letters, cue notes in small size over whole-bar rests with the cue instrument named, a long rest of twelve bars, tempo texts with and without a metronome mark, a key change from F major to D major after a double bar, a repeat between repeat signs, Fine and D.C. al Fine, dotted eighth-sixteenth pairs, dynamics and hairpins, a tie across the bar, staff size 20
#(set-global-staff-size 20)
\header {
  title = "Festival Overture"
  instrument = "Trumpet in B-flat"
  composer = "Partivona test set"
}

trumpet = \fixed c' {
  \set Score.rehearsalMarkFormatter = #format-mark-box-alphabet
  \tempo "Allegro moderato" 4 = 116
  \key f \major \time 4/4
  R1*4 |
  \mark \default
  c4\f f8. g16 a4 c' | bes4. a8 g4 f | a8 bes c' a f4 c | g2 r4 c4 |
  f8.\< g16 a8 bes c'4 f'\! | e'4. d'8 c'4 bes | a8 g f e f4 g | f2 r2
  \textEndMark \markup \italic "Fine" \bar "||"
  \mark \default
  R1*6 |
  << { \voiceTwo R1 } \new CueVoice { \voiceOne c'8^\markup \italic "Fl." d' e' f' g'4 e' } >> \oneVoice |
  << { \voiceTwo R1 } \new CueVoice { \voiceOne f'4 c' a f } >> \oneVoice |
  r4 c\mp f g | a2 g4 f | e4. f8 g4 c' | bes2\< a4 g | a4 bes c' d'\! | c'1 |
  \key d \major
  \mark \default
  \tempo "Più mosso"
  \repeat volta 2 {
    d4\f fis8. a16 d'4 a | b4. a8 fis4 d | e8 fis g a b4 cis' | d'2 a4 r4 |
    fis8. g16 a8 fis d'4 b | cis'4. b8 a4 g | fis8 e d e fis4 e | d2 r2 |
  }
  R1*3 |
  \mark \default
  r2 r4 a\p | d'2~ d'8 cis' b a | g4. fis8 e4 a | fis2\< g4 a\! | b4 ais b cis' | d'2 r2 |
  \mark \default
  R1*12 |
  << { \voiceTwo R1 } \new CueVoice { \voiceOne fis'8^\markup \italic "Ob." e' d' cis' b4 a } >> \oneVoice |
  << { \voiceTwo R1 } \new CueVoice { \voiceOne g4. fis8 e2 } >> \oneVoice |
  r2 r8 a\mf b cis' | d'4 d'8. e'16 fis'4 d' | e'4 cis'8 a b4 gis | a2. r4 |
  R1*2 |
  a8\< b cis' d' e'4 fis'\! | g'2\ff fis'4 e' | d'1~ | d'4 r4 r2
  \textEndMark \markup \italic "D.C. al Fine" \bar "|."
}

\score {
  \new Staff \compressMMRests \trumpet
  \layout { }
  \midi { }
}
