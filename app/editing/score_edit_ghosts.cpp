// The global hover templates over the renderer's drag templates.
#include "app/editing/score_edit_ghosts.h"

#include "engine/render/drag_chord.h"
#include "engine/render/drag_objects.h"
#include "engine/render/drag_previews.h"
#include "platform/gdi/dc.h"

namespace partivona {

// Keeps one lasting drag template of each kind and passes calls on to the one that a DragTemplate
// value picks. The priming methods write into a template and clear m_fBoundReady, so its bounds no
// longer count as ready; the move and drag methods hand it the mouse point. What one call sets
// stays in the template until another call changes it.
struct ScoreGhostTemplates::Set {
    CTempNoteMsg note;
    CTempAcciMsg accidental;
    CTempMsgAlongMeas alongMeas;
    CTempMsgBelongNoteMeas belongNote;
    CTempTextMsg text;
    CTempDynamicMsg dynamic;
    CTempChordSymbol chord;
    CTempRhythm rhythm;

    // The template and its symbol part.
    std::pair<CTempMsg*, CKvMsg*> of(DragTemplate which) {
        // Both pointers lead to the same object through its two bases: the template side holds
        // position and bounds flag, the symbol side kind, style and type.
        switch (which) {
        case DragTemplate::Note: return {&note, &note};
        case DragTemplate::Accidental: return {&accidental, &accidental};
        case DragTemplate::AlongMeas: return {&alongMeas, &alongMeas};
        case DragTemplate::BelongNote: return {&belongNote, &belongNote};
        case DragTemplate::Text: return {&text, &text};
        case DragTemplate::Dynamic: return {&dynamic, &dynamic};
        case DragTemplate::ChordSymbol: return {&chord, &chord};
        case DragTemplate::RhythmPattern: return {&rhythm, &rhythm};
        }
        // A value outside the cases gives a null pair, so callers test before use.
        return {nullptr, nullptr};
    }
};

ScoreGhostTemplates::ScoreGhostTemplates() : set_(std::make_unique<Set>()) {}

// Defined here because unique_ptr needs the complete Set to delete it, and the header only
// declares it.
ScoreGhostTemplates::~ScoreGhostTemplates() = default;

void ScoreGhostTemplates::Prime(DragTemplate which, const TemplatePrime& prime) {
    auto [temp, msg] = set_->of(which);
    if (!temp || !msg) return;
    // Fields that prime leaves unset keep what an earlier call gave them.
    if (prime.kind) msg->m_nKind = *prime.kind;
    if (prime.value) msg->m_wStyle = static_cast<std::uint16_t>(*prime.value);
    if (prime.second) msg->m_wType = static_cast<std::uint16_t>(*prime.second);
    // Each base has a colour of its own; both are written so that they agree.
    if (prime.colour) {
        msg->m_clrColor = *prime.colour;
        temp->m_clrColor = *prime.colour;
    }
    temp->m_fBoundReady = 0;
}

void ScoreGhostTemplates::SetNoteDots(int dots) {
    set_->note.m_byDots = static_cast<std::uint8_t>(dots);
    set_->note.m_fBoundReady = 0;
}

void ScoreGhostTemplates::SetRhythmNames(const std::string& group, const std::string& pattern, const std::string& file) {
    CTempRhythm& rhythm = set_->rhythm;
    rhythm.m_strGroupName = group;
    rhythm.m_RhythmInfo.m_strRhythmName = pattern;
    rhythm.m_RhythmInfo.m_strFileName = file;
    rhythm.m_fBoundReady = 0;
}

void ScoreGhostTemplates::MirrorChordSymbol(const CChordSymbol& preview) {
    CTempChordSymbol& chord = set_->chord;
    chord.Initialize(&preview);
    chord.m_fBoundReady = 0;
}

void ScoreGhostTemplates::Park(DragTemplate which, CPoint position) {
    if (CTempMsg* temp = set_->of(which).first) temp->m_ptOrg = position;
}

CPoint ScoreGhostTemplates::Position(DragTemplate which, int& size) const {
    const CTempMsg* temp = set_->of(which).first;
    // Without a template the size reads 100 and the position (-100, -500).
    size = temp ? temp->m_nZoom : 100;
    return temp ? temp->m_ptOrg : CPoint(-100, -500);
}

void ScoreGhostTemplates::OnMouseMove(DragTemplate which, CPoint point, CDC& dc, CKvDoc& doc, int zoom) {
    if (CTempMsg* temp = set_->of(which).first) temp->OnMouseMove(point, &dc, &doc, static_cast<short>(zoom));
}

short ScoreGhostTemplates::BeginDrag(DragTemplate which, CPoint point, CKvDoc& doc, int zoom, CKvMsg* msg, int ctrlIndex) {
    CTempMsg* temp = set_->of(which).first;
    // -1 stands for a missing template; otherwise the template's own result comes back, and the
    // placing code goes on only when it is 1.
    return temp ? temp->BeginDrag(point, &doc, static_cast<short>(zoom), msg, ctrlIndex) : -1;
}

short ScoreGhostTemplates::Drag(DragTemplate which, CDC& dc, CPoint point) {
    CTempMsg* temp = set_->of(which).first;
    return temp ? temp->Drag(&dc, point) : -1;
}

short ScoreGhostTemplates::EndDrag(DragTemplate which, CPoint point) {
    CTempMsg* temp = set_->of(which).first;
    return temp ? temp->EndDrag(point) : -1;
}

}  // namespace partivona
