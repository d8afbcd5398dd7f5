// Stand-ins for the builder's symbol steps that are not connected yet (see load_sem_links.h).
#include "app/frontend/load_sem_links.h"

#include "engine/render/score_view.h"

namespace partivona {

void loadSemCreateBlockSymbols(CLoadSem&) {
    quorbel::renderDebug("CLoadSem::CreateBlockSymbols: not connected; chord symbols, texts, lyrics, dynamics, ties "
                         "and slurs are not made");
}

void loadSemAddRolledChords(CLoadSem&) {
    quorbel::renderDebug("CLoadSem::AddRolledChords: not connected; rolled chords are not made");
}

void loadSemAddLeftoverBitmaps(CLoadSem&) {
    quorbel::renderDebug("CLoadSem::AddLeftoverBitmaps: not connected; leftover regions are not made");
}

}  // namespace partivona
