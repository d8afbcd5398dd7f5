\version "2.24.0"
% features: lead sheet of a ballad in E-flat major, 4/4, staff size 19: chord names above the melody with altered and extended chords as lead sheets print them (m7b5, 7b9, 7#5, 9, 13, 7sus4, maj7, 6, m6, dim7, +, add9, 9(#11), maj7(#11)), slash basses (Eb/G, Ab/C, Fm7/Bb), two chords in a bar, one verse of lyrics, a pickup of two eighths, syncopated eighth-quarter-eighth figures and ties across beats and bar lines, triplet quarters in two bars, accidentals from the chords in the melody, rests
#(set-global-staff-size 19)
\header {
  title = "Lanterns in the Rain"
  composer = "Partivona test set"
}

% Suffixes as lead sheets print them, where the default names differ.
chExceptionMusic = {
  <c ees ges bes>1-\markup { "m" \super { "7" \accidental #-1/2 "5" } }
  <c e g bes d' a'>1-\markup { \super "13" }
  <c ees ges beses>1-\markup { "dim" \super "7" }
  <c e g d'>1-\markup { \super "add9" }
  <c e g bes d' fis'>1-\markup { \super { "9(" \accidental #1/2 "11)" } }
  <c e g b>1-\markup { \super "maj7" }
  <c e g b fis'>1-\markup { \super { "maj7(" \accidental #1/2 "11)" } }
}
chExceptions = #(append (sequential-music-to-chord-exceptions chExceptionMusic #t) ignatzekExceptions)

harmonies = \chordmode {
  \set chordNameExceptions = #chExceptions
  s4
  ees1:maj7 c1:m7 f2:m7 bes2:7sus4 ees2/g aes2:6 |
  a1:m7.5- d1:7.9- g1:m7 c2:9 c2:7.9- |
  f1:m7 bes1:13^11 ees1:6 c1:m6 |
  aes1:maj7 des1:9.11+ g1:7.5+ c1:m7 |
  aes2/c a2:dim7 bes1:aug ees2:9^7 ees2/g aes1:6 |
  f2:m7/bes bes2:7 g2:m7 c2:7.9- f1:m7 bes1:7sus4 |
  ees1:maj7.11+ aes1:m6 f2:m7 bes2:13^11 ees1:6 |
}

melody = \fixed c' {
  \clef treble
  \key ees \major
  \time 4/4
  \autoBeamOn
  \partial 4 bes,8 c |
  d4 ees8 g~ g2 | r8 g f ees f4 g8 bes~ | bes4 aes8 g f4 r8 ees | g8 f4 ees8 c4 r4 | \break
  ees'4 d'8 c'~ c'4 a4 | fis2 r8 fis g a | bes4. g8~ g4 d4 | \tuplet 3/2 { e4 g bes } des'4 c'4 | \break
  c'8 aes4 f8~ f2 | r4 g8 f ees4 d8 c~ | c2 r4 bes,8 c | ees4 ees8 f~ f4 a4 | \break
  g2. r8 ees | f4 g8 aes~ aes4 ces'4 | b4. g8 ees'4 d'4 | c'2 r2 | \break
  c'4 bes8 aes c'4 ges4 | fis2 r8 d fis bes | \tuplet 3/2 { g4 f ees } g4 bes4 | c'4. aes8~ aes2 | \break
  aes8 g4 f8~ f4 d4 | bes4 a8 bes~ bes4 des'4 | c'2 aes4 r8 f | ees4 ees8 f~ f2 | \break
  g4 a8 bes~ bes4 d'4 | ces'4. bes8 aes4 f4 | aes8 g4 f8~ f4 g8 ees~ | ees2. r4 \bar "|."
}

words = \lyricmode {
  When the
  eve -- ning falls and the street -- lamps burn a --
  lone, and I wait here by the door,
  count -- ing the hours, slow as the rain
  fall -- ing on roofs and the old town.
  Say that you'll come back to me, my
  dear -- est, heart is a fool wait -- ing
  here with the light burn -- ing so low
  down.
  Sing me the song we sang in the fall,
  walk -- ing the long road home to
  you in the dark. Hold me and hear
  all that I ne -- ver could say to you, love,
  when the night is o -- ver, I'll come home.
}

\score {
  <<
    \new ChordNames \harmonies
    \new Staff { \new Voice = "tune" \melody }
    \new Lyrics \lyricsto "tune" \words
  >>
  \layout { }
  \midi { \context { \ChordNames \remove "Note_performer" } }
}
