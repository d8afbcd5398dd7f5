// A hand-filled page for the symbol-graph tests: one level staff, candidates put into their lists and filed
// in the endpoint registry as their stages file them, and ink only where a test draws it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "recognition/frame/recognition_context.h"
#include "recognition/graph/other_symbols.h"
#include "recognition/graph/symbol_connection.h"
#include "recognition/graph/symbol_graph.h"
#include "recognition/tests/synthetic_page.h"

namespace recognition::testing {

// Scores below the survival passes' thresholds: a weak head (quality 1024 for filled heads) and a weak stem.
inline constexpr std::int32_t kWeakHeadScore = 3000;
inline constexpr std::int32_t kWeakStemScore = 1024;

// A candidate's number as an index of its list.
inline std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i); }

class GraphBuilder {
public:
    static constexpr std::int32_t kWidth = 1200;
    static constexpr std::int32_t kHeight = 1000;

    // A staff with its top line at row staffTop and the given spacing (pixels), also the page spacing.
    explicit GraphBuilder(std::int32_t spacing = 20, std::int32_t staffTop = 300) : page(kWidth, kHeight) {
        StaffRecord s;
        for (std::int32_t k = 0; k < kStaffLines; ++k)
            s.LineY[static_cast<std::size_t>(k)].assign(kWidth, (staffTop + k * spacing) * 1024);
        s.Spacing = spacing * 1024;
        s.FirstX = 50;
        s.EndX = kWidth - 50;
        ctx.StaffTable.push_back(std::move(s));
        ctx.PageSpacing = spacing * 1024;
    }

    // Puts the drawn ink into the context (before queries that read ink) and starts the registry.
    GraphBuilder& start() {
        page.loadInto(ctx);
        StartEndpointRegistry(ctx);
        return *this;
    }

    std::int32_t head(std::int32_t left, std::int32_t right, std::int32_t y, std::int32_t kind = kHeadFilled,
                      std::int32_t position = 0) {
        NoteHead h;
        h.left = left;
        h.right = right;
        h.y = y;
        h.kind = kind;
        h.position = position;
        ctx.noteHeads.heads.push_back(h);
        const auto id = static_cast<std::int32_t>(ctx.noteHeads.heads.size() - 1);
        AddEndpoint(ctx, left, y, kEndpointHeadFirst, id);
        AddEndpoint(ctx, right, y, kEndpointHeadLast, id);
        return id;
    }
    std::int32_t stem(std::int32_t top, std::int32_t topX, std::int32_t bottom, std::int32_t bottomX,
                      std::int32_t score = 0, std::int32_t longestGap = 0) {
        ctx.stems.stems.push_back(Stem{top, topX, bottom, bottomX, 2048, score, longestGap});
        const auto id = static_cast<std::int32_t>(ctx.stems.stems.size() - 1);
        AddEndpoint(ctx, topX, top, kEndpointStemFirst, id);
        AddEndpoint(ctx, bottomX, bottom, kEndpointStemLast, id);
        return id;
    }
    std::int32_t beam(std::int32_t leftX, std::int32_t leftY, std::int32_t rightX, std::int32_t rightY,
                      std::int32_t isShort = 0) {
        ctx.beams.beams.push_back(Beam{leftX, rightX, leftY, rightY, 6 * 1024, 0, isShort});
        const auto id = static_cast<std::int32_t>(ctx.beams.beams.size() - 1);
        AddEndpoint(ctx, leftX, leftY, kEndpointBeamStart, id);
        AddEndpoint(ctx, rightX, rightY, kEndpointBeamEnd, id);
        return id;
    }
    std::int32_t ledger(std::int32_t row, std::int32_t firstX, std::int32_t endX, std::int32_t position) {
        ctx.LedgerLines.push_back(LedgerLine{row, firstX, endX, 500, 0, position});
        const auto id = static_cast<std::int32_t>(ctx.LedgerLines.size() - 1);
        AddEndpoint(ctx, firstX, row, kEndpointLedgerLeft, id);
        AddEndpoint(ctx, endX, row, kEndpointLedgerRight, id);
        return id;
    }
    std::int32_t barLine(std::int32_t firstX, std::int32_t lastX, std::int32_t staff = 0) {
        BarLine b;
        b.Staff = staff;
        b.FirstX = firstX;
        b.LastX = lastX;
        ctx.BarLines.push_back(b);
        const auto id = static_cast<std::int32_t>(ctx.BarLines.size() - 1);
        const BarEnd t = BarTopEnd(ctx, id), e = BarBottomEnd(ctx, id);
        AddEndpoint(ctx, t.x, t.y, kEndpointBarTop, id);
        AddEndpoint(ctx, e.x, e.y, kEndpointBarBottom, id);
        return id;
    }
    // A first-list text line with one item per box.
    void textLine(std::vector<TextBox> boxes, TextList list = TextList::Clusters) {
        TextLine line;
        for (const TextBox& b : boxes) {
            TextWord w;
            w.left = b.left;
            w.top = b.top;
            w.right = b.right;
            w.bottom = b.bottom;
            w.text = "C";
            line.words.push_back(w);
        }
        ctx.text.lists[static_cast<std::size_t>(list)].lines.push_back(std::move(line));
        ctx.text.listsSet = true;
    }

    std::int32_t node(std::int32_t type, std::int32_t id) { return FindSymbolNode(ctx, type, id); }
    // The edge from node (typeA, idA) to (typeB, idB), or nullptr.
    const SymbolEdge* edge(std::int32_t typeA, std::int32_t idA, std::int32_t typeB, std::int32_t idB) {
        const std::int32_t b = node(typeB, idB);
        for (const SymbolEdge& e : SymbolNodeAt(ctx, node(typeA, idA)).edges)
            if (e.target == b) return &e;
        return nullptr;
    }

    SyntheticPage page;
    RecognitionContext ctx;
};

}  // namespace recognition::testing
