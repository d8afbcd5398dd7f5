\version "2.24.0"
% features: piano, character piece in F major, 4/4, rests inside beams (a sixteenth or eighth rest under a beam between notes), beamed groups that start with a rest (off-beat chords and figures after a sixteenth rest) and groups that end with one, Scotch snaps (sixteenth then dotted eighth), dotted sixteenth and thirty-second pairs, broken beamlets at group ends (dotted eighth-sixteenth, sixteenth-eighth-sixteenth), left-hand after-beat chords under a beam from an eighth rest, accidentals, hairpins, fermata, staff size 19
#(set-global-staff-size 19)
\header {
  title = "Impromptu"
  composer = "Partivona test set"
}

global = { \key f \major \time 4/4 }

upper = \fixed c' {
  \global
  c'16[\p a8.] bes16[ g8.] a8.[ bes16] c'4 |
  d'16.[ c'32 bes16. a32] g8[ r16 a16] bes4 r8 c'8 |
  f'16[ r c' r] a16[ r f r] c'16[\< f a c'] f'4\! |
  e'8.[ d'16] c'16[ bes8 a16] g4 r4 |
  r16[ c' d' e'] f'16[ e' d' c'] bes16[ a g r] a4 |
  g16[ bes8.] a16[ c'8.] bes16.[ a32 g16. f32] e4 |
  f'8[\mf r16 e'16] d'8[ r16 c'16] bes16[ r8 a16] g4 |
  a16[ c'8 f'16] e'16.[ d'32 c'16. bes32] a4 r4 |
  b16[\p d'8.] c'16[ e'8.] d'8.[ e'16] f'4 |
  e'16.[ d'32 cis'16. d'32] e'8[ r16 a16] d'8[ r16 cis'16] d'4 |
  r16[\< f' e' d'] c'16[ bes a r]\! g16[ a8.] f16[ e8.] |
  f4 r8 <a c'>8 <a c' f'>4\fermata r4 \bar "|."
}

lower = \fixed c {
  \global \clef bass
  f,8[ r16 c16] a8[ r16 c16] f,8[ r16 c16] a8[ r16 c16] |
  bes,16[ r d r] f16[ r d r] c16[ r e r] g16[ r e r] |
  r8[ <a c'>8] r8[ <a c'>8] r8[ <f a c'>8] r8[ <f a c'>8] |
  c8[ r16 <e bes>16] r16[ <e bes>8 r16] c,8[ r16 c16] r4 |
  f,16[ c f a] r16[ c f a] g,16[ d g bes] r16[ d g bes] |
  c16[ r8 e16] f16[ r8 a16] c8.[ bes,16] c4 |
  bes,8[ r16 <d f>16] f,8[ r16 <c f>16] c8[ r16 <e g>16] c,8 r8 |
  f,16[ r c r] f16[ r c r] r16[ c f a] c'4 |
  g,8[ r16 <d f>16] g,8[ r16 <d f b>16] c8[ r16 <e g>16] c8[ r16 <e g bes>16] |
  a,16[ r e r] a16[ r e r] d16[ r a r] a,16[ r e r] |
  r8[ <bes d'>8] r8[ <a c'>8] c8.[ bes,16] c,4 |
  f,4 r8 <f, c>8 <f,, f,>4\fermata r4 |
}

\score {
  \new PianoStaff <<
    \new Staff \upper
    \new Staff \lower
  >>
  \layout { }
  \midi { }
}
