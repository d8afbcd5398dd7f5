// A hand-filled page for the output tests: level staves (spacing 20, first x 50, end x 1150) in systems, and
// candidates linked in the symbol graph as the earlier stages leave them.
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/graph/other_symbols.h"
#include "recognition/output/recognition_output.h"
#include "recognition/tests/graph_builder.h"

namespace recognition::testing {

class OutputBuilder : public GraphBuilder {
public:
    static constexpr std::int32_t kSpacing = 20;

    // A first staff with its top line at row firstTop.
    explicit OutputBuilder(std::int32_t firstTop = 200) : GraphBuilder(kSpacing, firstTop), firstTop_(firstTop) {}

    // After a reset: the first staff and the page spacing again.
    void restoreStaff() {
        addStaff(firstTop_, 0);
        ctx.PageSpacing = kSpacing * 1024;
    }

    // Another staff with its top line at row top, in the given system.
    void addStaff(std::int32_t top, std::int32_t system) {
        StaffRecord s;
        for (std::int32_t k = 0; k < kStaffLines; ++k)
            s.LineY[static_cast<std::size_t>(k)].assign(kWidth, (top + k * kSpacing) * 1024);
        s.Spacing = kSpacing * 1024;
        s.FirstX = 50;
        s.EndX = kWidth - 50;
        s.SystemNumber = system;
        ctx.StaffTable.push_back(std::move(s));
    }

    // A node for the item when it has none.
    std::int32_t ensureNode(std::int32_t type, std::int32_t id) {
        const std::int32_t n = LookupSymbolNode(ctx, type, id);
        return n >= 0 ? n : AddSymbolNode(ctx, type, id);
    }
    void link(std::int32_t typeA, std::int32_t idA, std::int32_t codeA, std::int32_t typeB, std::int32_t idB,
              std::int32_t codeB, std::int32_t weight = 100) {
        ensureNode(typeA, idA);
        ensureNode(typeB, idB);
        LinkSymbols(ctx, weight, typeA, idA, codeA, typeB, idB, codeB);
    }

    std::int32_t headOn(std::int32_t staff, std::int32_t left, std::int32_t y, std::int32_t position,
                        std::int32_t kind = kHeadFilled) {
        const std::int32_t h = head(left, left + 22, y, kind, position);
        ctx.noteHeads.heads[static_cast<std::size_t>(h)].staff = staff;
        ensureNode(kNodeHead, h);
        return h;
    }
    std::int32_t stemAt(std::int32_t x, std::int32_t top, std::int32_t bottom) {
        const std::int32_t s = stem(top, x, bottom, x);
        ensureNode(kNodeStem, s);
        return s;
    }
    // A head linked to a stem on its right (code 6) or its left (code 4).
    void attach(std::int32_t h, std::int32_t s, std::int32_t code = 6) { link(kNodeHead, h, code, kNodeStem, s, 10); }

    std::int32_t symbol(std::int32_t code, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
        const std::int32_t i = AddOtherSymbol(ctx, x0, y0, x1, y1, code, 0, y0);
        ensureNode(code, i);
        return i;
    }

    // A bar-line stroke of one staff, columns firstX..lastX.
    std::int32_t bar(std::int32_t staff, std::int32_t firstX, std::int32_t lastX) { return barLine(firstX, lastX, staff); }

    // The output page's staff.
    const RecognizedStaff& staff(std::int32_t system, std::int32_t place) {
        return OutputStaff(ctx, system, place);
    }

private:
    std::int32_t firstTop_;
};

}  // namespace recognition::testing
