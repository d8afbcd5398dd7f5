\version "2.24.0"
% features: piano, a melody in half notes and quarters over an inner voice in eighths and quarters on the right-hand staff, stems both ways, heads shared on unisons, ties over bar lines and inside a bar, a left hand of broken chords in eighths with a ledger-line top, an accidental in the inner voice, rests in both hands, dynamics, slurs, fermata, staff size 18
#(set-global-staff-size 18)
\header {
  title = "Romance"
  composer = "Partivona test set"
}

global = { \key f \major \time 4/4 }

upper = {
  \global
  << \fixed c' {
       c'2( a4 bes | c'4. d'8 c'2~ | c'4 bes a g | a2.) r4 |
       d'2( c'4 bes | a4. g8 f2) | g4( a bes c' | a2 g) |
       f'2~ f'8( e' d' c' | bes4 d' c' a) | g4.( a8 bes4 g | f1)\fermata | }
  \\ \fixed c' {
       f8 a f a f4 g | a4 f8 bes a2~ | a4 e f c | f2. r4 |
       f8 bes a bes a4 g | f4 e f2 | e4 f g a | f2 e |
       a8 c' a c' bes4 a | g4 bes a f | e4 f8 fis g4 e | c1 | } >> \bar "|."
}

lower = \fixed c {
  \global \clef bass
  f,8\p( c a c f, c a c) | f,8( c a c f, c a c) | c8( g bes g c g bes g) | f,8( c a c) f,4 r4 |
  bes,8\mf( f d' f f, c a c) | f,8( c a c a, c f c) | c8( g bes g c e bes e) | f,8( c a c c g bes g) |
  d8\f( a f' a g, d bes d) | g,8( d bes d f, c a c) | c8\p( g bes g c g e' g) | <f, c>1\fermata |
}

\score {
  \new PianoStaff <<
    \new Staff \upper
    \new Staff \lower
  >>
  \layout { }
  \midi { }
}
