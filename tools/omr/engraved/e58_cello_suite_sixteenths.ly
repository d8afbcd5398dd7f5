\version "2.24.0"
% features: cello solo in the manner of a suite movement, 3/4 in D minor, bass clef with two passages in tenor clef (one starting a line, one inside a line), continuous beamed 16th runs with string crossings (wide leaps inside a group), notes on ledger lines above the bass and the tenor staff, slurs over groups of four and of two, accidentals inside the groups, a closing dotted half with a fermata, staff size 18
#(set-global-staff-size 18)
\header {
  title = "Courante for Cello"
  composer = "Partivona test set"
}

\score {
  \new Staff \with { instrumentName = "Cello" } \fixed c {
    \key d \minor \time 3/4 \clef bass
    \tempo "Allegro moderato"
    d,16\mf( a, f e) f( a, f a,) d,( a, f d) |
    d,16( bes, g f) g( bes, g bes,) d,( bes, g d) |
    d,16( cis a g) a( cis a cis) e( a, g e) |
    f16( d a, d) f( a d' a) f( d a, f,) |
    g,16( d bes a) bes( d bes d) g,( d bes g) |
    a,16( e cis' bes) cis'( e cis' e) a,( e cis' a) |
    d16( a f' e') f'( a f' a) d'( a f d) |
    cis16( e a e') g'( e' cis' a) e( cis a, g,) |
    \clef tenor
    f16\f( a d' f') a'( f' d' a) f( a d' f') |
    g16( bes e' g') bes'( g' e' bes) g( bes e' g') |
    a'16( g') f'( e') d'( cis') d'( e') f'( e') d'( c') |
    bes16( a g f) e( d cis e) a( g f e) |
    \clef bass
    d16\p( f a d') f'( d' a f) d( a, f, a,) |
    bes,16( d g bes) d'( bes g d) bes,( g, e, g,) |
    a,16( e a cis') e'( cis' a e) \clef tenor g'16( e' cis' a) |
    \clef bass d16( a, f a,) d( a, f a,) d,( a, d f) |
    a,16\<( e g cis') e'( g' e' cis') a( g e cis)\! |
    d2.\fermata \bar "|."
  }
  \layout { }
  \midi { }
}
