// What the page-to-score builder asks of its later steps that are built apart: the chord symbols, texts,
// lyrics, dynamics, ties and slurs of each block, the rolled chords and the leftover image regions. Until
// those steps are connected the stand-ins (load_sem_pending_links.cpp) do nothing and say so in the
// renderer's debug log.
#pragma once

class CLoadSem;

namespace partivona {

void loadSemCreateBlockSymbols(CLoadSem& builder);
void loadSemAddRolledChords(CLoadSem& builder);
void loadSemAddLeftoverBitmaps(CLoadSem& builder);

}  // namespace partivona
