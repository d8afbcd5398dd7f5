// The program's global hover templates: one of each preview the tools show, primed by the frame's tool
// commands and moved by the editing controller and the frame's ghost hiding.
#pragma once

#include <memory>

#include "app/shell/frame_services.h"

namespace partivona {

class ScoreGhostTemplates : public DragTemplates {
public:
    ScoreGhostTemplates();
    ~ScoreGhostTemplates() override;
    void Prime(DragTemplate which, const TemplatePrime& prime) override;
    void SetNoteDots(int dots) override;
    void SetRhythmNames(const std::string& group, const std::string& pattern, const std::string& file) override;
    void MirrorChordSymbol(const CChordSymbol& preview) override;
    void Park(DragTemplate which, CPoint position) override;
    CPoint Position(DragTemplate which, int& size) const override;
    void OnMouseMove(DragTemplate which, CPoint point, CDC& dc, CKvDoc& doc, int zoom) override;
    short BeginDrag(DragTemplate which, CPoint point, CKvDoc& doc, int zoom, CKvMsg* msg, int ctrlIndex) override;
    short Drag(DragTemplate which, CDC& dc, CPoint point) override;
    short EndDrag(DragTemplate which, CPoint point) override;

private:
    struct Set;
    std::unique_ptr<Set> set_;
};

}  // namespace partivona
