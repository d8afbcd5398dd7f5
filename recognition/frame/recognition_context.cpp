/*
 * Ends the page by passing an engine allocation's failure text to InternalFailure.
 */
#include "recognition/frame/recognition_context.h"

namespace recognition {

void EngineFailureHandler(const char* what) { InternalFailure(what); }

}  // namespace recognition
