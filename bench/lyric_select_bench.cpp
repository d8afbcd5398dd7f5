// Selecting the next note in the lyric editor on a block of 16 staves: each selection opens an undo step
// with a snapshot of the block's measures on the caret staff. Reports the time per selection and the undo
// steps the walk left.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/editing/text/lyrics_edit_ctrl.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"

namespace {

constexpr short kStaves = 16;
constexpr long kMeasures = 8;
constexpr short kNotesPerMeasure = 8;

// Document and client coordinates are the same here: each conversion returns its argument, so no
// scaling or scrolling enters the measured time. The widget is a member, so a QApplication has to
// exist before a BareView is built.
class BareView : public partivona::LyricEditorView {
public:
    QWidget* widget() override { return &widget_; }
    CRect DocToClientRect(const CRect& r) const override { return r; }
    CPoint DocToClientPoint(CPoint p) const override { return p; }
    CPoint ClientToDocPoint(CPoint p) const override { return p; }
    int verticalDpi() const override { return 96; }

private:
    QWidget widget_;
};

std::unique_ptr<CKvDoc> sixteenStaves() {
    auto doc = std::make_unique<CKvDoc>();
    doc->m_nLineSpace = 20;
    CKvFileInfo& info = *doc->m_pFileInfo;
    // Asks for one block to a page with room for all eight measures in it, which gives the single
    // block of 16 staves being measured.
    info.blocksPerPage_ = 1;
    info.measPerBlock_ = static_cast<std::uint16_t>(kMeasures);
    info.usableWidth_ = 1000;
    info.usableHeight_ = 4000;
    info.firstLength_ = 50;
    info.staffDistance_ = 3;
    info.blockDistance_ = 4;
    doc->CreateDocument(kStaves, kMeasures, 1, 4, 4);
    for (short s = 0; s < kStaves; ++s)
        for (long m = 0; m < kMeasures; ++m) {
            CKvMeas* meas = doc->mainSystem()->GetStaff(s)->GetMeas(m);
            for (short n = 0; n < kNotesPerMeasure; ++n) {
                auto* note = new CKvMsg(meas);
                note->m_nKind = MsgKind::Note;
                // Spreads the eight notes evenly over the measure: x runs 10, 38, 66 and so on up
                // to 206.
                note->m_nX = static_cast<short>(10 + 28 * n);
                note->m_nVoice = 1;
                note->m_wType = 5;
                meas->AddMsg(note, 1, 1);
            }
        }
    doc->m_CtrlTool.currentVoice_ = 1;
    // Undo goes on after the notes are in and before the editor opens, so the timed selections run
    // with it on.
    doc->m_bUndoOn = 1;
    doc->JumpToMeas(1);
    return doc;
}

void BM_LyricSelectEntry(benchmark::State& state) {
    auto doc = sixteenStaves();
    BareView view;
    auto editor = partivona::CreateLyricEditor(*doc, view);
    if (!editor) {
        state.SkipWithError("the editor did not open");
        return;
    }
    const int entries = static_cast<int>(editor->entries().size());
    int n = 0;
    // The index wraps at the entry count, so the walk takes the entries in order and then starts
    // again at the first: with 64 entries, the 65th selection is entry 0 again.
    for (auto _ : state) editor->SelectEntry(n++ % entries);
    state.counters["undo_steps"] = doc->closedStepCount();
}
BENCHMARK(BM_LyricSelectEntry)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform plugin when constructed. A value
    // the caller has set wins; without one, no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
