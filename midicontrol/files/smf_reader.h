// Reading a Standard MIDI File into a song.
//
// Every event is placed at a measure index and a tick within that measure, note ons are paired with
// the events that end them, and progress goes to the song's file control. Time signatures apply at
// their own time whichever track holds them: events are placed in measures once every track is read.
// The measures end with the longest track: one that ends on a bar line opens no measure after it. The
// tracks of a format 2 file are patterns played one after the other: each starts where the one before ends.
//
// The division word gives ticks per quarter note; 0 reads as 480, and a SMPTE division (frames per
// second and ticks per frame) as frames per second x ticks per frame / 2, which is exact at the default
// tempo (the drop-frame rate 29.97 counts as 30).
//
// System common and real-time messages are skipped with their data bytes; a status byte of no known
// message is skipped alone. A system exclusive or meta event longer than an event holds (32,766 bytes
// after its status or type) is left out whole, never cut, and so are the events after the last measure
// a song can hold (the song then ends with the last measure its events reach); one message box then
// tells the user what the read left out.
//
// Any bytes read cleanly: a broken track ends where it breaks and reading goes on with the next; memory
// grows with the input (a song holds at most kMaxMeasures measures; one note pairing table serves the
// whole read, made at the first note).
#pragma once

#include <string>

class CScore;
class CMidiFile;

namespace plindor {

// Reads the file at path into the song (LoadFile). With postProcess, the tracks are then split or
// merged, emptied of tracks without events and quantised. 0 on success; -1 when the file cannot be opened (message "Can't open file!",
// file error 2, the song as it was), holds no "MThd" in its first 512 bytes (file error -1, the song
// as it was, no message), when the song's stop request ends the read, or when quantisation fails (a
// message box says why when the notes would be split into too many pieces).
// Afterwards the header's track count is the number of tracks the song holds.
int LoadFile(CScore& song, const std::string& path, bool postProcess);
// The same over a file already read into memory (it cannot fail to open).
int LoadFile(CScore& song, CMidiFile& file, bool postProcess);

// Post-processing of a file of one track: every channel message of track 0 moves into a track of its
// channel (made in channel order, dropped when empty, its split channel set); tempo, meta and system
// exclusive events stay in track 0. The first channel track then goes back into track 0.
void SplitByChannel(CScore& song);
// Post-processing of a file of several tracks: track 0 (the conductor) goes into track 1, which
// becomes track 0. A track 0 that holds notes is a part of its own and stays.
void MergeConductor(CScore& song);
// Post-processing after the split or merge: tracks that hold no events are dropped (a song of none keeps
// its first), so that what follows costs what the tracks hold.
void DropEmptyTracks(CScore& song);

}  // namespace plindor
