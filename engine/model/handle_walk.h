#pragma once

#include <cstddef>

class CKvObject;

namespace quorbel {

// Symbols nest a few levels deep (beam, chord, note, its marks). A damaged stream can nest a symbol in
// itself or in a descendant, nest without end, or share children so that every walk multiplies. True when
// a walk of root's handles ends within the bounds: no symbol inside itself, at most kMaxHandleNesting
// levels, and at most a budget of visits that grows with symbolCount. Stale handles are dropped on the way.
inline constexpr std::size_t kMaxHandleNesting = 32;
bool handlesFormATree(CKvObject& root, std::size_t symbolCount);

}  // namespace quorbel
