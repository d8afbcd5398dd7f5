// The part settings panel of the main frame (dialog 30738): a modeless panel that lists the parts (staves)
// of the active score and edits their settings. The frame makes it once at its creation through
// FrameServices::makePartPanel (frame_services.h), owns it, shows and hides it with command 25009 and binds it
// to the active score view at every command update while it is visible; documents ask it to refresh its list
// after changing their staves. Without a factory the panel is absent and command 25009 is disabled.
#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace partivona {

class CDravelDoc;
class CDravelView;

class PartPanel {
public:
    virtual ~PartPanel() = default;
    // The panel's window, a top-level tool window whose parent is the frame; owned by the panel.
    virtual QWidget* widget() = 0;
    virtual bool IsVisible() const = 0;
    // The staves of doc changed: the list is read again.
    virtual void RefreshPartList(CDravelDoc& doc) = 0;
    // The panel follows view (null: no active score view; the panel then shows nothing). Called often: a
    // panel already bound to view changes nothing.
    virtual void BindView(CDravelView* view) = 0;
};

// Makes the panel with the frame window as its parent; null when it cannot be made.
using PartPanelFactory = std::function<std::unique_ptr<PartPanel>(QWidget& frame)>;

}  // namespace partivona
