/*
 * Walks the handles below root depth first on an explicit stack, so damaged nesting cannot exhaust
 * the call stack. onPath holds just the objects from root down to the current one; a child shared
 * by two parents therefore passes and merely costs visits.
 */
#include "engine/model/handle_walk.h"

#include <unordered_set>
#include <vector>

#include "engine/model/kv_msg.h"
#include "engine/model/kv_object.h"

namespace quorbel {
namespace {

constexpr std::size_t kVisitsPerSymbol = 64;
constexpr std::size_t kMinimumVisits = 4096;

}  // namespace

bool handlesFormATree(CKvObject& root, std::size_t symbolCount) {
    struct Frame {
        CKvObject* object;
        short next;
    };
    // For 100 symbols this is 64 * 100 + 4096 = 10496 visits.
    const std::size_t budget = kVisitsPerSymbol * symbolCount + kMinimumVisits;
    std::vector<Frame> path{{&root, 0}};
    std::unordered_set<const CKvObject*> onPath{&root};
    std::size_t visits = 0;
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next >= frame.object->GetMsgNum()) {
            onPath.erase(frame.object);
            path.pop_back();
            continue;
        }
        CKvMsg* child = frame.object->GetMsg(frame.next);
        if (!child) continue;  // a stale handle was dropped: the same index holds the next one
        // Must precede push_back, which may reallocate path and leave frame dangling.
        ++frame.next;
        if (onPath.count(child) || ++visits > budget || path.size() >= kMaxHandleNesting) return false;
        onPath.insert(child);
        path.push_back({child, 0});
    }
    return true;
}

}  // namespace quorbel
