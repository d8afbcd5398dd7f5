// Stand-ins for the chord symbol's extra record until the harmony subsystem defines it (its suffix,
// fret-board and rhythm records). Without them a chord symbol cannot be stored or read: the writer and
// the reader fail, and the stream with them.
#include "engine/harmony/chord_symbol.h"
#include "engine/model/memory_records.h"

namespace quorbel {

int writeChordSymbolExtra(CChordSymbol&, platform::ByteWriter&) { return 0; }
int readChordSymbolExtra(CChordSymbol&, platform::ByteReader&) { return 0; }
void convertOldChordSymbol(CChordSymbol&) {}

}  // namespace quorbel
