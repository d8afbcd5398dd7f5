#include "app/shell/app_context.h"

#include "platform/ui/resource_bundle.h"

namespace partivona {

void AppContext::reset() { *this = AppContext{}; }

AppContext& appContext() {
    static AppContext context;
    return context;
}

}  // namespace partivona
