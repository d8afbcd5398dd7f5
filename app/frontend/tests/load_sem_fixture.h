// The builder's test fixture: a Qt environment with the screen device, small pages written through the
// recognition engine's own output writers, and a plain engine document with a builder of its first page.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frontend/load_sem.h"
#include "app/frontend/tests/qt_test_environment.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/render/score_view.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/output/recognition_output.h"

namespace loadsem_test {

using namespace recognition;

// One QGuiApplication and the screen device for the whole run.
using QtEnvironment = partivona::testing::QtTestEnvironment<QGuiApplication>;

// A page with level staves (line spacing 16 pixels: one pixel is one spacing unit), written through the
// engine's writers. Staff tops are 120 pixels apart, systems 100 pixels more.
class EnginePage {
public:
    static constexpr std::int32_t kSpacing = 16;
    static constexpr std::int32_t kFirstX = 100;
    static constexpr std::int32_t kWidth = 2400;

    explicit EnginePage(const std::vector<int>& stavesPerSystem) {
        ctx.PageSpacing = kSpacing * 1024;
        ctx.page.width = kWidth;
        ctx.page.height = 3400;
        std::int32_t top = 200;
        for (std::size_t sys = 0; sys < stavesPerSystem.size(); ++sys) {
            for (int k = 0; k < stavesPerSystem[sys]; ++k) {
                addStaff(top, static_cast<std::int32_t>(sys));
                top += 120;
            }
            top += 100;
        }
        ctx.extras = std::make_unique<RecognitionExtras>();
        ctx.extras->connections.push_back(StaffConnection{-1, 0, 0, 0, 0});
        StartRecognitionOutput(ctx);
        FillRecognizedPage(ctx);
    }

    void measure(std::int32_t sys, std::int32_t place) { AddMeasure(ctx, sys, place); }
    // A note group at staff-relative x (spacing units), its heads' half-space positions and shape.
    void group(std::int32_t sys, std::int32_t place, std::int32_t x, std::vector<std::int32_t> positions,
               std::int32_t shape = 3, std::int32_t stemUp = 1, const std::function<void(MeasureItem&)>& more = {}) {
        MeasureItem item = NewNoteGroupItem();
        item.words[kGroupHeadCount] = static_cast<std::int32_t>(positions.size());
        for (std::size_t h = 0; h < positions.size(); ++h) {
            item.words[HeadWord(h, kHeadPosition)] = positions[h];
            item.words[HeadWord(h, kHeadShape)] = shape;
            item.words[HeadWord(h, kHeadStemSide)] = stemUp;
        }
        item.words[kGroupX] = x;
        item.words[kGroupStemUp] = stemUp;
        item.words[kGroupStemless] = shape >= kFirstRestKind ? 1 : 0;
        item.words[kGroupBeamGroup] = 1000 + nextGroup_++;  // unbeamed: a set of its own
        if (more) more(item);
        AppendItem(ctx, sys, place, item);
    }
    void rest(std::int32_t sys, std::int32_t place, std::int32_t x, std::int32_t position, std::int32_t kind) {
        group(sys, place, x, {position}, kind, 1);
    }
    // A bar at staff-relative x (its right edge).
    void bar(std::int32_t sys, std::int32_t place, std::int32_t x, std::int32_t kind = kBarSingle) {
        AppendBarLine(ctx, sys, place, SystemBar{kind, kFirstX + x, x - 2, x, 0});
    }
    void close(std::int32_t sys, std::int32_t place) { CloseMeasure(ctx, sys, place); }
    std::int32_t staffTop(std::int32_t staff) const { return topOf_[static_cast<std::size_t>(staff)]; }
    // A pixel point at staff-relative x on a staff (its middle line).
    void clef(std::int32_t sys, std::int32_t place, std::int32_t staff, std::int32_t x, std::int32_t code = 58) {
        AppendClef(ctx, sys, place, code, kFirstX + x, staffTop(staff) + 2 * kSpacing, 2);
    }
    void key(std::int32_t sys, std::int32_t place, std::int32_t staff, std::int32_t x, std::int32_t code) {
        AppendKeySignature(ctx, sys, place, code, kFirstX + x, staffTop(staff) + 2 * kSpacing);
    }
    void time(std::int32_t sys, std::int32_t place, std::int32_t staff, std::int32_t x, std::int32_t code) {
        AppendTimeSignature(ctx, sys, place, code, kFirstX + x, staffTop(staff) + 2 * kSpacing);
    }

    RecognitionContext ctx;

private:
    void addStaff(std::int32_t top, std::int32_t system) {
        StaffRecord s;
        for (std::int32_t k = 0; k < kStaffLines; ++k)
            s.LineY[static_cast<std::size_t>(k)].assign(kWidth, (top + k * kSpacing) * 1024);
        s.Spacing = kSpacing * 1024;
        s.FirstX = kFirstX;
        s.EndX = kWidth - 100;
        s.SystemNumber = system;
        ctx.StaffTable.push_back(std::move(s));
        topOf_.push_back(top);
    }
    std::vector<std::int32_t> topOf_;
    std::int32_t nextGroup_ = 0;
};

// A plain document and a builder of its first page.
// A measure built from written items, with the start of each element and whether it is in a triplet.
struct TripletCase {
    const char* name;
    std::int32_t time;  // time-signature code
    std::function<void(EnginePage&)> write;
    std::vector<int> starts;   // ticks, a quarter is 240; empty: not checked
    std::vector<int> triplet;  // 1 where the element is in a triplet
};

class Builder : public ::testing::Test {
protected:
    void SetUp() override {
        QtEnvironment::useForEngine();
        doc_ = std::make_unique<CKvDoc>();
        doc_->m_bUndoOn = 0;
    }
    void TearDown() override {
        sem_.reset();
        doc_.reset();
        quorbel::engineContext().makeScreenDC = nullptr;
    }
    CLoadSem& builder(EnginePage& page, std::int32_t paperWidth = 2100) {
        sem_ = std::make_unique<CLoadSem>(doc_.get());
        sem_->m_pEngine = &page.ctx;
        sem_->m_nPaperWidth = paperWidth;
        sem_->m_nPageNumber = doc_->GetPageNum();
        return *sem_;
    }
    CKvMeas* meas(long index, short staff = 0) { return doc_->mainSystem()->GetStaff(staff)->GetMeas(index); }
    // Expects the first measure of each of the first three staves in the time beats[staff]/units[staff].
    void expectFirstMeasureTimes(const std::int32_t (&beats)[3], const std::int32_t (&units)[3]) {
        for (short staff = 0; staff < 3; ++staff) {
            EXPECT_EQ(meas(0, staff)->m_nBeats, beats[staff]) << "staff " << staff;
            EXPECT_EQ(meas(0, staff)->m_nBeatUnit, units[staff]) << "staff " << staff;
        }
    }
    // Builds one staff of one measure in the given time signature, its items written by write and closed by a
    // bar line at barX; the measure's notes, rests and chords in x order.
    std::vector<CKvMsg*> buildOneMeasure(std::int32_t time, const std::function<void(EnginePage&)>& write,
                                         std::int32_t barX) {
        EnginePage page({1});
        page.measure(0, 0);
        page.time(0, 0, 0, 60, time);
        write(page);
        page.bar(0, 0, barX);
        page.close(0, 0);
        builder(page).ConvertRecognizedPage();
        std::vector<CKvMsg*> m = timed(*meas(0));
        std::stable_sort(m.begin(), m.end(), [](const CKvMsg* a, const CKvMsg* b) { return a->m_nX < b->m_nX; });
        return m;
    }
    // Builds each case's measure (bar line at 2000) and checks its starts and triplet members.
    void expectTriplets(const std::vector<TripletCase>& cases) {
        for (const TripletCase& c : cases) {
            SCOPED_TRACE(c.name);
            SetUp();
            const std::vector<CKvMsg*> m = buildOneMeasure(c.time, c.write, 2000);
            std::vector<int> starts, triplet;
            for (const CKvMsg* e : m) {
                starts.push_back(e->m_wStartTime);
                triplet.push_back(e->tupletCount() == 3 ? 1 : 0);
            }
            if (!c.starts.empty()) {
                EXPECT_EQ(starts, c.starts);
            }
            EXPECT_EQ(triplet, c.triplet);
            TearDown();
        }
    }
    static std::vector<CKvMsg*> timed(CKvMeas& m) {
        std::vector<CKvMsg*> out;
        for (short i = 0; i < m.GetMsgNum(); ++i) {
            CKvMsg* s = m.GetMsg(i);
            if (!s) continue;
            if (s->m_nKind == MsgKind::Beam) {
                for (short k = 0; k < s->GetMsgNum(); ++k)
                    if (CKvMsg* member = s->GetMsg(k)) out.push_back(member);
            } else if (s->isNoteRestChord()) {
                out.push_back(s);
            }
        }
        return out;
    }

    std::unique_ptr<CKvDoc> doc_;
    std::unique_ptr<CLoadSem> sem_;
};

}  // namespace loadsem_test
