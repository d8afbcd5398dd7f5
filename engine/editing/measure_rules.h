// Small shared pieces of the re-laying, stem, beam, tuplet and grace-note rules.
#pragma once

#include <cstdint>
#include <vector>

class CKvMeas;
class CKvMsg;
class CKvObject;

namespace quorbel {

// The resolving symbols of a container's handle list, in list order.
std::vector<CKvMsg*> symbolsOf(CKvObject& container);
// The ids of a container's symbols, for walks that change the list as they go.
std::vector<std::uint32_t> idsOf(CKvObject& container);
// The symbol of id while it is still a direct child of the container; null otherwise.
CKvMsg* childById(CKvObject& container, std::uint32_t id);
// The staff type of the staff a symbol stands on (1 when unknown).
int staffTypeOf(const CKvMsg& msg);
int staffTypeOf(const CKvMeas& meas);
// The index of msg in the container's handle list; -1 when it is not listed there.
short handleIndexOf(CKvObject& container, const CKvMsg& msg);
// Frees a symbol that was taken out of every list: through the map when registered.
void freeSymbol(CKvMsg* msg);
// The voice's stem direction option: 0 automatic, 1 up, 2 down.
int voiceStemOption(int voice);
// Ticks per quarter of a symbol's or measure's system; at least 1.
int ticksPerQuarter(const CKvObject& object);

// A grace note or chord, or a beam group all of whose members are grace symbols.
bool isGraceSym(CKvMsg& m);
// One pass of explicit beaming over the ordinary (grace false) or grace notes of the voice in [x1, x2]:
// eighths and shorter are grouped, a quarter or longer closes the open group; the group made last is
// answered (null when none).
CKvMsg* beamRange(CKvMeas& meas, std::uint8_t voice, short x1, short x2, int direction, bool grace,
                  bool skipTremolo);

}  // namespace quorbel
