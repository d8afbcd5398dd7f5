/*
 * Fills two factory slots of the services, one making the colour bar and the other the rulers'
 * unit button. Each factory holds its own copies of the callbacks, so they stay usable after
 * registration returns. The colour bar's callbacks look up the main frame and its active view at
 * every call, and do nothing or answer false when there is none. The unit button wraps a child
 * widget of the child frame, whose lifetime either side may end.
 */
#include "app/shell/controls/frame_controls.h"

#include <QPointer>

#include "app/shell/app_context.h"
#include "app/shell/controls/bitmap_button.h"
#include "app/shell/controls/colour_controls.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "app/shell/frame_windows.h"
#include "engine/editing/kv_doc.h"
#include "platform/ui/resource_bundle.h"

namespace partivona {

namespace {

constexpr int kUnitButtonWidth = 17;  // the table size, kept when the image is missing
constexpr int kUnitButtonHeight = 16;

// The rulers' unit button: a shaped bitmap button with the command 62345.
class CUnitButton : public UnitButton {
public:
    // The widget gets the child frame as parent, so Qt deletes it with the frame if this wrapper
    // is still alive then.
    CUnitButton(CChildFrame& frame, std::function<void(CommandId)> dispatch) : button_(new CCustomBmpButton(&frame)) {
        CRect rect(0, 0, kUnitButtonWidth, kUnitButtonHeight);
        CreateCustomBmpButton(rect, *button_, &frame, ID_RULER_UNIT, IDB_UNIT_MASK, kUnitImagesMode1[0]);
        button_->sendCommand = std::move(dispatch);
        const platform::ui::ResourceBundle* bundle = appContext().resources.get();
        if (const auto tip = bundle ? bundle->strings().find(IDS_UNIT_BUTTON_TIP) : std::nullopt)
            button_->setToolTip(QString::fromStdString(*tip));
        button_->setEnabled(true);
    }
    // If the frame has already deleted the button, the QPointer is null and the delete does
    // nothing; otherwise the widget goes with its wrapper.
    ~CUnitButton() override { delete button_.data(); }

    QWidget* widget() override { return button_; }
    void SetImages(int normal, int pressed) override {
        // Stored before the null check, so NormalImage reports the last id set even after the
        // widget is gone.
        normal_ = normal;
        if (!button_) return;
        button_->setBackgroundId(static_cast<std::uint16_t>(normal));
        button_->LoadBitmaps(static_cast<std::uint32_t>(normal), static_cast<std::uint32_t>(pressed));
    }
    int NormalImage() const override { return normal_; }

private:
    QPointer<CCustomBmpButton> button_;
    int normal_ = 0;
};

}  // namespace

void registerFrameControls(DocServices& services, std::function<CMainFrame*()> frame,
                           std::function<void(CommandId)> dispatch) {
    services.frame.makeColourBar = [frame](QWidget& parent) -> QWidget* {
        ColourPanelHost host;
        // Asked afresh each time, since the main frame may not exist yet when the factories are
        // registered.
        host.hasActiveChild = [frame] {
            const CMainFrame* main = frame();
            return main && main->MDIGetActive() != nullptr;
        };
        host.setCurrentColor = [frame](COLORREF colour) {
            const CMainFrame* main = frame();
            if (CDravelView* view = main ? main->ActiveScoreView() : nullptr) view->SetCurrentColor(colour);
        };
        host.setCurrentLineWidth = [frame](int points) {
            const CMainFrame* main = frame();
            // The width is stored in the document's engine, not in the view, and is narrowed to 16
            // bits; without a view or a document it is dropped.
            if (CDravelView* view = main ? main->ActiveScoreView() : nullptr)
                if (CDravelDoc* doc = view->GetDocument()) doc->engine().m_CtrlTool.currentLineWidth_ = static_cast<std::uint16_t>(points);
        };
        return new CColourBar(std::move(host), &parent);
    };
    // The caller owns the returned wrapper, unlike the colour bar, which belongs to its Qt parent.
    services.view.makeUnitButton = [dispatch](CChildFrame& child) -> std::unique_ptr<UnitButton> {
        return std::make_unique<CUnitButton>(child, dispatch);
    };
}

}  // namespace partivona
