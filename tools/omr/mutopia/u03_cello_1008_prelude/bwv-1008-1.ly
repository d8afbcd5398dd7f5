\version "2.11.52"

\paper {
    page-top-space = #0.0
    %indent = 0.0
    line-width = 18.0\cm
    ragged-bottom = ##f
    ragged-last-bottom = ##f
}

% #(set-default-paper-size "a4")

#(set-global-staff-size 19)

\header {
        title = "Cello Suite II"
        subtitle = "\"Sechs Suiten für Violoncello\""
        piece = "1. Prélude"
        mutopiatitle = "Cello Suite II - BWV 1008 - Prélude"
        composer = "Johann Sebastian Bach (1685-1750)"
        mutopiacomposer = "BachJS"
        opus = "BWV 1008"
        mutopiainstrument = "Cello"
	arrangement = "Hajo Dezelski"
        style = "Baroque"
        source = "Bach-Gesellschaft Edition 1879 Band 27"
        copyright = "Creative Commons Attribution-ShareAlike 3.0"
        maintainer = "Hajo Dezelski"
	maintainerWeb = "http://www.roxele.de/"
        maintainerEmail = "dl1sdz (at) gmail.com"
	
 footer = "Mutopia-2008/08/14-1487"
 tagline = \markup { \override #'(box-padding . 1.0) \override #'(baseline-skip . 2.7) \box \center-align { \small \line { Sheet music from \with-url #"http://www.MutopiaProject.org" \line { \teeny www. \hspace #-1.0 MutopiaProject \hspace #-1.0 \teeny .org \hspace #0.5 } • \hspace #0.5 \italic Free to download, with the \italic freedom to distribute, modify and perform. } \line { \small \line { Typeset using \with-url #"http://www.LilyPond.org" \line { \teeny www. \hspace #-1.0 LilyPond \hspace #-1.0 \teeny .org } by \maintainer \hspace #-1.0 . \hspace #0.5 Copyright © 2008. \hspace #0.5 Reference: \footer } } \line { \teeny \line { Licensed under the Creative Commons Attribution-ShareAlike 3.0 (Unported) License, for details see: \hspace #-0.5 \with-url #"http://creativecommons.org/licenses/by-sa/3.0" http://creativecommons.org/licenses/by-sa/3.0 } } } }
}

melody = \relative c {
	d8 f a4 ~ a16 [ f16 (e d) ] | % 1
	cis16 [ (e g a) ] bes4 ~ bes16 [ a (g f) ] | % 2
	e16 [ ( g a cis) ] e8. [ a,16] a [ (g f e) ] | % 3
	f16 [ (g a f)]  d8 [(c bes a)] | % 4
	bes16 [(d f a)] d8. c16 bes [(a g f)] | % 5
	e16 [( g bes d)] c [ a bes g] f [e g bes,]  | % 6
	a16 [(c e g)] c8. bes16 a [(g f e)] | % 7
	d16 [(f a c)] bes [g a f] e [(f a f)] | % 8
	g,16 [(bes d f)] bes8. a16 g [(f e g)] | % 9
	a,16 [(c e g)] c [( a e g)] f [(a d, ees)] | % 10
	d16 [(a bes d)] g [(bes a c)] bes [g d' f,] | % 11
	e16 [(b c e)] g [d e c] bes [g e' bes] | % 12
	f8 [a ] c4 ~ c16 [bes (a g)]  | % 13
	fis [(a bes c)]  d, [(c' bes a)] fis' [(ees d c)] | % 14
	bes16 [(a g bes)] d4 ~ d16 [c bes a] | % 15
	gis16 [( b  c d)] e, [(d' c b)] gis' [(f e d)] | % 16
	c16 [(b a c)] f [e f gis] a [f d c]  | % 17
	b16 [(d gis b)] d8. [c16] b [(a gis a)]  | % 18
	c,16 [(e a c)] e8. [c16] b [(a gis a)]  | % 19
	d,16 [(f a d)] f8. [e16] d [(c b d)] | % 20
	e,16 [d' (c b)] a [c (b a)] d, [b' (a gis)] | % 21
	c,16 [a' (g f)] cis [g' (f e)] d [f (e d)]  | % 22
	gis,16 [d' (e f)] b [f (e d)] gis, [d' (c b)] | % 23
	a16 [b (c e)] a [b c a] e [c a g] | % 24
	fis16 [(a c d)] ees8. [d16] c [(bes c) a']  | % 25
	bes,16 [(a bes) d] g, [ees' (f g)] a, [g' (f ees)]  | % 26
	d16 [(c d) f] bes, [g' (a bes)] cis, [bes' (a g)] | % 27
	f16 [( e f) a] d, [bes' (c d)] e, [d' (c bes)] | % 28
	a16 [(g a) c] f, [d' (e f)] g, [f' (e d)] | % 29
	cis16 [g (f e)] a, [e' (f g)] cis [bes (a g)] | % 30
	f16 [(g a) cis] d [a (g f)] a [f (e d)] | % 31
	gis16 [d (e f)] a, [f' (e d)] gis [f (e d)] | % 32
	cis16 [(b cis) e] a [e (cis e)] a, [g' (f e)]  | % 33
	f16 [(e f) a] d [a (f a)] d, [c' (bes a)]  | % 34
	g16 [(f g) cis] e [cis g cis] a, [g' (f e)] | % 35
	d16 [a' d e] f [d a f] d [c' bes a] | % 36
	g16 [(a bes) d,] ees [f g a] bes [g ees' g,]  | % 37
	f16 [(g a) cis,] d [e f g] a [f d' f,]  | % 38
	e16 [(f g) bes,] a [b cis d] e [bes g' bes,] | % 39
	cis,8 [a'] g'4 ~ g16 [bes (a g)] | % 40
	f16 [(e d) e] f [d a' f] d' [a f d] | % 41
	gis,8 [f'] d'4 ~ d16 [f e d] | % 42
	cis16 [b a b] cis [a d a] e' [a, f' a,] | % 43
	g'16 [e cis e] a, [cis e f] g [f g e] | % 44
	f16 [d cis d] a [cis d e] f [e f d] | % 45
	e16 [cis b cis] a [b cis d] e [d e cis] | % 46
	d [b (a b)] f [(gis b) cis] d [cis d b] | % 47
	<g, e' cis'>4 \fermata r4 r4 | % 48
	bes'16 [g (fis g)] ees [g d g] ees [g bes d,]  | % 49
	cis16 [(e g a)] bes8. [a16] g [(fis g)] e'] | % 50
	f,16 [d' bes g] a [f e g] f [d cis e]  | % 51
	d [bes a g] fis [(a c dis)] d [c bes a] | % 52
	bes16 [g fis g] ees [g d g] ees [(g bes) d,]  | % 53
	<cis bes' g'>8. f'16 (e [d cis b] a [g f e)] | % 54
	d16 [(a' d e)]  f [(e d c] bes [a g f)] | % 55
	e16 [(a cis e)] g [(f e d] cis [b a g)] | % 56
	f16 [(a d f)] a [d, f a] d [bes c a]  | % 57
	g,16 [d' g a] bes [g (fis g)] ees' [g, d' g,] | % 58
	<a, g' cis>2. | % 59
	<a f' d'>2. | % 60
	<a e' d'>2. | % 61
	<a e' cis'>2. | % 62
	<d, a' f' d'>2. \bar "|." % 63
	
}


% The score definition

\score {
 	\context Staff << 
        \set Staff.instrumentName = "Cello"
	\set Staff.midiInstrument = "cello"
        { \clef bass \key d \minor \time 3/4 \melody  }
    >>
	\layout { }
 	 \midi { }
}
