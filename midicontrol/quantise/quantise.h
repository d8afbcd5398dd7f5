// Quantisation of a song just read: the last step of reading a file with post-processing.
#pragma once

class CScore;

namespace plindor {

// Puts every track of the song on its quantisation grid (m_nQuantNote), keeping the played times in
// the delays. Returns false when the conversion did not run to its end (refused, or stopped by the
// song's stop request); the caller's read then fails.
bool QuantiseSong(CScore& song);

}  // namespace plindor
