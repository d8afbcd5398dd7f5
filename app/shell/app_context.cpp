/*
 * Keeps one context, built on first use, which the accessors read anew at each call.
 */
#include "app/shell/app_context.h"

#include "platform/ui/resource_bundle.h"

namespace partivona {

// Assigns in place, so references to the context itself stay valid.
void AppContext::reset() { *this = AppContext{}; }

const DocServices& docServices() { return appContext().services; }

EngineOps& engineOps() {
    AppContext& ctx = appContext();
    return ctx.services.engine ? *ctx.services.engine : ctx.pendingEngine;
}

AppContext& appContext() {
    static AppContext context;
    return context;
}

}  // namespace partivona
