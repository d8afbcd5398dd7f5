#include "engine/model/engine_context.h"

namespace quorbel {

void EngineContext::reset() { *this = EngineContext{}; }

EngineContext& engineContext() {
    static EngineContext context;
    return context;
}

void resetEngineContext() { engineContext().reset(); }

}  // namespace quorbel
