% A heavier, tighter house style for engrave_pages.sh (ENGRAVE_STYLE=this file): thicker staff lines, stems,
% beams and bar lines, notes set closer, and sans-serif text (in pieces that keep the default staff size, since
% setting the staff size sets the fonts again), so that one piece can be read in two looks.
\paper { #(define fonts (set-global-fonts #:roman "DejaVu Sans" #:factor (/ staff-height pt 20))) }
\layout {
  \context { \Staff \override StaffSymbol.thickness = #1.5 }
  \context { \Score
    \override Stem.thickness = #1.9
    \override Beam.beam-thickness = #0.56
    \override BarLine.hair-thickness = #2.2
    \override SpacingSpanner.spacing-increment = #0.9
    \override SpacingSpanner.shortest-duration-space = #1.6
    \override Slur.thickness = #1.6
  }
}
