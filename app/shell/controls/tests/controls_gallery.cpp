// Renders the small controls offscreen into PNG files for looking at them:
//   controls_gallery <output folder>
// bars.png (the dialog tool and status bars), colour_bar.png, tabs.png (rows of 3 and 8 tabs in the
// palette's look), buttons.png (menu buttons and the palette's bitmap buttons in their states).
#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "app/shell/app_context.h"
#include "app/shell/controls/colour_controls.h"
#include "app/shell/controls/control_paint.h"
#include "app/shell/controls/dialog_bars.h"
#include "app/shell/controls/menu_button.h"
#include "app/shell/controls/my_button.h"
#include "app/shell/controls/tab_ctrl.h"
#include "engine/editing/kv_doc.h"
#include "platform/ui/resource_bundle.h"

namespace {

using namespace partivona;

// Showing the widget and running the event loop lets layouts and sizes settle before the picture
// is taken. The result is false when the file could not be written.
bool save(QWidget& widget, const QString& path) {
    widget.show();
    QCoreApplication::processEvents();
    return widget.grab().save(path);
}

}  // namespace

// Returns 2 for a wrong call, 1 when the bundle is missing or a picture could not be saved, and 0
// otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    // Has to be set before QApplication is constructed, because the platform plugin is chosen
    // there. A platform already given in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Loaded before the first control is built, so that the controls can find their bitmaps.
    appContext().resources = platform::ui::ResourceBundle::load(PARTIVONA_PROGRAM_DIR "/PartivonaRes.rcc");
    if (!appContext().resources) {
        std::fprintf(stderr, "no bundle in %s\n", PARTIVONA_PROGRAM_DIR);
        return 1;
    }
    // A picture that fails is counted and the next one is still tried, so one run shows everything
    // that can be written.
    int failed = 0;

    {
        // Each picture has its own block, and its page is destroyed before the next one starts.
        // Widgets created with new are handed to the page by addWidget() or by their parent
        // argument, and the page deletes them.
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* tool = new CDialogToolBar;
        tool->hoverButton()->SetState(CHoverButton::kOn);
        layout->addWidget(tool);
        auto* gap = new QWidget;
        gap->setFixedHeight(30);
        layout->addWidget(gap);
        auto* status = new CDialogStatusBar;
        for (const char* text : {"C4", "1", "1 : 1 : 0 "}) {
            auto* pane = new QLabel(QString::fromLatin1(text));
            pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            pane->setMinimumWidth(60);
            status->AddPane(pane);
        }
        // Answers for the view that would supply the zoom, so the control has a value of 75 to
        // show.
        status->zoomControl()->activeZoom = [] { return std::optional<int>(75); };
        status->button(60021)->setEnabled(false);
        layout->addWidget(status);
        // A second status bar with its zoom control and all its buttons disabled, to compare with
        // the one above.
        auto* disabled = new CDialogStatusBar;
        disabled->zoomControl()->setEnabled(false);
        for (CCustomBmpButton* b : disabled->buttons()) b->setEnabled(false);
        layout->addWidget(disabled);
        page.resize(720, 180);
        if (!save(page, folder + "/bars.png")) ++failed;
    }
    {
        CKvDoc doc;
        // The callbacks stay unset: the bar is drawn here and not clicked.
        ColourPanelHost host;
        CColourBar bar(host);
        bar.currentColour()->SetColor(RGB(200, 30, 30));
        // Fills the swatches from the document's palette; doc is declared before the bar and so
        // outlives it.
        bar.panel()->RefreshFromDocument(&doc);
        bar.penWidth()->SetState(2, true);
        bar.resize(bar.minimumSize());
        if (!save(bar, folder + "/colour_bar.png")) ++failed;
    }
    {
        // The look is kept in the shared context, not in the tab control, so it applies to all
        // three rows of this page.
        appContext().tabLook = kPaletteTabLook;
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        for (int count : {3, 8}) {
            auto* tabs = new CEnTabCtrl;
            for (int i = 0; i < count; ++i) tabs->addTab(QStringLiteral("Symbols %1").arg(i + 1));
            tabs->setPaintMode(2);
            tabs->setCurrentIndex(1);
            tabs->setFixedWidth(300);
            layout->addWidget(tabs);
        }
        // This row keeps its initial paint mode and gets a background colour instead, to set it
        // against the two drawn in mode 2.
        auto* plain = new CEnTabCtrl;
        for (int i = 0; i < 3; ++i) plain->addTab(QStringLiteral("Plain %1").arg(i + 1));
        plain->setBackgroundColour(RGB(180, 200, 230));
        layout->addWidget(plain);
        page.resize(320, 140);
        if (!save(page, folder + "/tabs.png")) ++failed;
    }
    {
        QWidget page;
        page.resize(300, 80);
        auto* menuButton = new CMenuButtonCtrl(&page);
        menuButton->setText(QStringLiteral("Voice 1"));
        menuButton->setGeometry(8, 8, 90, 24);
        auto* focused = new CMenuButtonCtrl(&page);
        focused->setText(QStringLiteral("Voice 2"));
        focused->setShowFocus(true);
        focused->setGeometry(8, 40, 90, 24);
        // Sets the pressed look directly, without a click that would try to open a menu.
        focused->setDown(true);
        // Loaded once and given to all four buttons below.
        const HBITMAP image = LoadBundleBitmap(194);
        int x = 110;
        // Look 0 is plain, 1 checked, 2 sticky and checked, 3 disabled. The buttons stand 40
        // pixels apart from x = 110, so the last one ends at 230 + 33 = 263, inside the 300 pixel
        // page.
        for (int look = 0; look < 4; ++look) {
            auto* button = new CMyButton(&page);
            button->setGeometry(x, 8, 33, 26);
            button->setImage(image);
            if (look == 1) button->SetCheckState(true);
            if (look == 2) {
                button->setSticky(true);
                button->SetCheckState(true);
            }
            if (look == 3) button->setEnabled(false);
            x += 40;
        }
        if (!save(page, folder + "/buttons.png")) ++failed;
    }
    if (failed) std::fprintf(stderr, "%d pictures could not be written to %s\n", failed, argv[1]);
    return failed ? 1 : 0;
}
