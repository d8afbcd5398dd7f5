\version "2.24.0"
% features: piano teaching piece, minuet and trio in 3/4, G major with a trio in D major after a double bar (key change), fingering digits over the right hand and under the left hand (single digits, finger changes such as 3-1, fingerings on chords), a repeat back to the start with first and second endings, a repeat between repeat signs, a trio repeat with first and second endings, slurs and staccato dots, dynamics and hairpins, left hand broken chords in eighths and dotted halves, quarter rests, accidentals, fermata, staff size 19
#(set-global-staff-size 19)
\header {
  title = "Minuet and Trio"
  composer = "Partivona test set"
}

upper = {
  \key g \major \time 3/4
  \repeat volta 2 {
    d''4-5\p( g'8-1 a' b' c'') | d''4-. g'-.-1 g'-. | e''4-4( c''8-2 d'' e'' fis'') | g''4-5-. g'-.-1 r4 |
    c''4-\finger "4-1"( d''8 c'' b' a') | b'4-3( c''8 b' a'-2 g'-1) | fis'4-2( g'8-3 a' b'-4 gis'-2) |
  }
  \alternative {
    { a'2.-3 | }
    { a'2 r4 | }
  }
  a''4-5\mf( fis''8-3 g'' a'' fis'') | g''4-4( d''8-1 e'' fis'' d'') | e''4-3( cis''8-2 d'' e'' c'') |
  d''4-. <b'-1 d''-3>-. <b' d''>-. | c''8-2\<( d'' e'' fis''-4 g'' a'') | b''4-5\!( a''8-4 g'' fis'' e'') |
  d''4-\finger "3-1" e''8-2( d'' c''-3 a'-1) | g'2.-1 |
  b'4-2\p( d''-4 g''-5) | <a'-1 c''-2 fis''-5>4-. r4 <a' c'' fis''>-. | <b'-1 d''-3 g''-5>2 r4 |
  e''8-3( f''-4 e'' d'' c'' b') | a'4-\finger "2-1"( b'8-2 c'' d'' e'') | fis''4-4( a''8-5 g'' fis'' e'') |
  d''4-3( g''8-5 fis'' e''-2 fis''-3) | g''2.-5 |
  \bar "||"
  \key d \major
  \mark \markup \bold "Trio"
  a'4-2\p( d''8-4 cis'' d'' e'') | fis''4-5-. d''-.-3 a'-. | b'4-\finger "3-2"( g''8-5 fis'' e'' d'') |
  cis''4-3( e''8 d'' cis'' b') | a'4-1( fis''8-4 e'' d'' cis'') | b'4-2( gis'8-1 a' b' cis''-4) |
  <a'-1 d''-4>4-. <a' cis''>-. <gis'-1 b'-3>-. | a'2.-2 |
  \repeat volta 2 {
    e''4-3\mf( g''8-5 e'' cis'' a') | fis''4-4( d''8 fis'' a'' fis'') | g''4-4\<( e''8 g'' b'' g'') | a''2.-5\! |
    g''4\>( fis''8 e'' d'' cis'') | b'4-2( ais'8-1 b' cis'' d''\!) | e''4-\finger "4-3"( cis''8-1 d'' e'' cis'') |
  }
  \alternative {
    { d''2-2 r4 | }
    { <fis' a' d''>2.\fermata | }
  }
  \textEndMark \markup \italic "Minuet da capo"
  \bar "|."
}

lower = {
  \key g \major \time 3/4 \clef bass
  \set fingeringOrientations = #'(down)
  \repeat volta 2 {
    g,8_5 d_2 b_1 d b d | b,2._4 | c8_5 e g e g e | b,8_4 d g d g d |
    a,8_5 e_2 c'_1 e c' e | g,8 d b d b d | d2._1 |
  }
  \alternative {
    { <d c'>2. | }
    { d8 a fis a d4 | }
  }
  d8_5 a_2 d'_1 a d' a | b,8 d g d g d | a,8_5 e_3 g_1 e g e |
  <g,-5 d-1>2. | c8 e a e a e | d8 g b g b g |
  d8_5 fis_3 c'_1 fis c' fis | g,4_5 d g, |
  g,8_5 d_2 b_1 d b d | d4 r4 <d c'>4 | <g, d>2 r4 |
  c8_5 g_2 c'_1 g c' g | d8 fis c' fis c' fis | d8 a d' a d' a | d2._1 | g,4 d g, |
  \key d \major
  d8_5 fis_3 a_1 fis a fis | d2._5 | g,8 d b d b d |
  a,8_5 e_2 g_1 e g e | d8 fis a fis a fis | e8_4 b,_5 gis_1 b, gis b, |
  <fis,-5 d-1>4 <a, e> <e, e> | a,2._4 |
  \repeat volta 2 {
    a,8 e g e g e | d2._5 | g,8_5 d_2 b_1 d b d | fis,8_5 d_2 a_1 d a d |
    g,2._5 | fis,8_5 cis_3 ais_1 cis ais cis | a,8 e g e g e |
  }
  \alternative {
    { d4 a, r4 | }
    { <d, d>2.\fermata | }
  }
  \bar "|."
}

\score {
  \new PianoStaff <<
    \new Staff = "right" \upper
    \new Staff = "left" \lower
  >>
  \layout { }
  \midi { }
}
