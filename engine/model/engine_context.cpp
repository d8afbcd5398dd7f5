/*
 * Builds the shared context on first use; reset assigns fresh defaults in place, so references to
 * it stay valid.
 */
#include "engine/model/engine_context.h"

#include "engine/model/kv_doc_link.h"

namespace quorbel {

void EngineContext::reset() { *this = EngineContext{}; }

EngineContext& engineContext() {
    static EngineContext context;
    return context;
}

void resetEngineContext() { engineContext().reset(); }

void clearCopyMap() { engineContext().globals.copyTranslationMap.clear(); }

}  // namespace quorbel
