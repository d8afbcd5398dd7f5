// Graphic attributes of the selection, note marks and graphic slurs (kv_doc.h).
#include "engine/editing/kv_doc.h"
