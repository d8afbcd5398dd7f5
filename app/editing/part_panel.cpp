/*
 * Puts the part list into a modeless dialog, with a header above it and a row of buttons below,
 * and keeps the three aligned as the window changes size. Commands, accelerators and the active
 * document go through the callbacks in frame_. The list is filled when the panel is shown and
 * emptied when it is hidden, so a view bound in the meantime is only remembered. The height of the
 * loaded list is kept to make the window grow with it.
 */
#include "app/editing/part_panel.h"

#include <algorithm>

#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

#include "app/editing/dialogs/dialog_support.h"
#include "app/editing/dialogs/pitch_dlgs.h"
#include "app/shell/app_context.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/dravel_view.h"
#include "engine/editing/kv_doc.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resource_bundle.h"

namespace partivona {
namespace {

constexpr int kMargin = 5;
constexpr int kHeaderTop = 5, kHeaderHeight = 20;
constexpr int kListTop = 25;
constexpr int kButtonRow = 30;  // below the list: the buttons and the bottom margin
constexpr int kButtonHeight = 22;
constexpr int kTransposeWidth = 36;  // pixels the name column gives to the transposition column ("-14")
constexpr std::array<const char*, CDlgPartSetLite::kHeaderItems> kHeaderFallback = {
    "No.", "Name", "Play", "Flags", "Key", "Ch", "Instrument", "Volume"};
constexpr std::array<const char*, 5> kButtonTexts = {"Insert", "Delete", "View", "Connect", "Voices"};

}  // namespace

CDlgPartSetLite::CDlgPartSetLite(PartListOps& ops, const platform::IniProfile* devices, PartListHost host,
                                 PartPanelFrame frame, QWidget* parent)
    : QDialog(parent), frame_(std::move(frame)) {
    setObjectName(QString::number(IDD));
    setWindowTitle("Parts");
    setModal(false);
    setMinimumSize(kMinWidth, kMinHeight);
    // The default dialog has to be put in before host is moved into the list below; a host that
    // brings its own question keeps it.
    if (!host.askTransposition) {
        host.askTransposition = [this](int transposition) -> std::optional<int> {
            CDlgPartSet_Key dialog(transposition, this);
            if (dialog.exec() != QDialog::Accepted) return std::nullopt;
            return dialog.transposition();
        };
    }
    list_ = new CTreeListLite(ops, devices, std::move(host), this);
    // The transposition column takes the right end of the name column, so the columns after it stay put.
    const CRect name = list_->columns()[kPartNameColumn];
    list_->setColumnExtent(kPartNameColumn, name.left, name.right - kTransposeWidth);
    list_->setColumnExtent(kPartTransposeColumn, name.right - kTransposeWidth, name.right);
    edit_ = new QLineEdit;
    setControlId(*edit_, IDC_NAME_EDIT);
    list_->setNameEditor(edit_);
    // textEdited reports typing only, not text set by the program, so filling the editor with a
    // name does not commit anything.
    connect(edit_, &QLineEdit::textEdited, list_, [this] { list_->CommitNameEditor(1); });

    headerModel_ = new QStandardItemModel(0, kHeaderItems, this);
    for (int i = 0; i < kHeaderItems; ++i) {
        // The header texts have consecutive resource numbers, and each one missing is replaced by
        // the fallback at the same position.
        const auto text = platform::ui::findString(IDS_HEADER_FIRST + static_cast<std::uint32_t>(i));
        headerModel_->setHorizontalHeaderItem(
            i, new QStandardItem(QString::fromStdString(text ? *text : kHeaderFallback[static_cast<std::size_t>(i)])));
    }
    header_ = new QHeaderView(Qt::Horizontal, this);
    setControlId(*header_, IDC_HEADER);
    header_->setModel(headerModel_);
    header_->setSectionResizeMode(QHeaderView::Fixed);  // columns are not dragged
    header_->setSectionsClickable(false);
    // Otherwise the style's minimum width could widen a narrow section and shift those after it
    // away from their columns.
    header_->setMinimumSectionSize(0);
    header_->setFont(font());

    for (std::size_t i = 0; i < kButtonTexts.size(); ++i) {
        auto* button = new QPushButton(kButtonTexts[i], this);
        // In a dialog, push buttons are auto-default unless told otherwise, and Enter could then
        // press one.
        button->setAutoDefault(false);
        if (i < kCommandButtons.size()) {
            setControlId(*button, static_cast<int>(kCommandButtons[i]));
            const std::uint32_t command = kCommandButtons[i];
            connect(button, &QPushButton::clicked, this, [this, command] { frame_.command(command); });
        } else {
            setControlId(*button, kExpandButton);
            connect(button, &QPushButton::clicked, this, [this] {
                list_->ToggleExpanded();
                // One line more than the list shows is counted as spare room.
                listHeight_ = kPartLineHeight * static_cast<int>(list_->lines().size() + 1);
                // The list has no scroll bar: the panel grows to show the voice lines, as when it is shown.
                if (listHeight_ + 60 > height()) resize(width(), listHeight_ + 60);
            });
        }
    }
    // Wide enough at first for every column of the list (the volume column ends past kMinWidth - 2 margins).
    resize(std::max(kMinWidth, list_->columns()[kPartColumns - 1].right + 2 * kMargin + 2), 200);
    placeChildren();
    if (const platform::ui::ResourceBundle* bundle = appContext().resources.get())
        if (const auto resource = bundle->menu(IDR_ACCELERATORS)) LoadAccelTable(resource->accelerators);
}

void CDlgPartSetLite::LoadAccelTable(const std::vector<platform::ui::Accelerator>& table) {
    accelerators_.clear();
    for (const platform::ui::Accelerator& accelerator : table) {
        const QKeySequence key(QString::fromStdString(accelerator.key), QKeySequence::PortableText);
        // Only single key combinations are kept, since keyPressEvent looks up one key press at a
        // time. If two entries share a key, emplace keeps the first.
        if (key.count() == 1) accelerators_.emplace(key[0].toCombined(), accelerator.id);
    }
}

void CDlgPartSetLite::placeChildren() {
    const int w = std::max(width(), kMinWidth);
    const int h = height();
    // A panel lower than 60 pixels would give a negative height, hence the limit at 0; a height of
    // 200 leaves 140 for the list.
    list_->setGeometry(kMargin, kListTop, w - 2 * kMargin, std::max(h - kListTop - kButtonRow - kMargin, 0));
    header_->setGeometry(kMargin, kHeaderTop, w - 2 * kMargin, kHeaderHeight);
    const auto& c = list_->columns();
    // The first section spans the list's columns 0 and 1, so section i stands over column i + 1
    // from there on.
    const int widths[kHeaderItems - 1] = {c[1].right - c[0].left, c[2].Width(), c[3].Width(), c[4].Width(),
                                          c[5].Width(), c[6].Width(), c[7].Width()};
    int used = 0;
    for (int i = 0; i < kHeaderItems - 1; ++i) {
        header_->resizeSection(i, widths[i]);
        used += widths[i];
    }
    header_->resizeSection(kHeaderItems - 1, std::max(w - 2 * kMargin - used, 0));  // to the right edge
    // Children come in the order of their creation, which puts the buttons in the order of
    // kButtonTexts, at x = 5, 89, 173 and so on.
    const auto buttons = findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    int x = kMargin;
    for (QPushButton* b : buttons) {
        b->setGeometry(x, h - kButtonRow + (kButtonRow - kButtonHeight) / 2 - kMargin / 2, 80, kButtonHeight);
        x += 84;
    }
}

void CDlgPartSetLite::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The inner resize brings a further resize event, which ends there because the width is then
    // at the minimum.
    if (width() < kMinWidth) resize(kMinWidth, height());
    placeChildren();
}

void CDlgPartSetLite::RefreshPartList(CDravelDoc& doc) { RefreshPartList(doc.engine()); }

void CDlgPartSetLite::BindView(CDravelView* view) {
    // Binding the same view again does not reload the list; RefreshPartList does that.
    if (view == boundView_) return;
    boundView_ = view;
    CDravelDoc* doc = view ? view->GetDocument() : nullptr;
    // A hidden panel stays empty here, and showEvent loads the active document later.
    if (doc && isVisible()) RefreshPartList(*doc);
    else list_->Clear();
}

void CDlgPartSetLite::RefreshPartList(CKvDoc& doc) {
    // Clearing comes first so that nothing of the former document remains when the new parts are
    // loaded.
    list_->Clear();
    listHeight_ = list_->LoadParts(doc);
}

void CDlgPartSetLite::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CDravelDoc* doc = frame_.activeDocument();
    if (!doc) return;
    const int staves = doc->engine().GetStavesCount(0);
    const int fitted = staves * kPartLineHeight + 40;
    // Shrinks first, to one line per staff but not below the minimum. Only after loading is the
    // true height known, with expanded staves, and the panel then grows if needed.
    if (fitted < height()) resize(width(), std::max(fitted, kMinHeight));
    RefreshPartList(*doc);
    if (listHeight_ + 60 > height()) resize(width(), listHeight_ + 60);
}

void CDlgPartSetLite::hideEvent(QHideEvent* event) {
    list_->Clear();
    QDialog::hideEvent(event);
}

void CDlgPartSetLite::closeEvent(QCloseEvent* event) {
    // Comes before hide, because hideEvent clears the list that the name editor belongs to.
    list_->CommitNameEditor(0);
    hide();
    // The close is refused and the panel only hidden, so the same object can be shown again.
    event->ignore();
}

void CDlgPartSetLite::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape do not end the panel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Qt marks keys of the number pad with an extra modifier; without removing it they would not
    // match table entries for the same key.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Key and modifiers are combined into the same integer form that LoadAccelTable stores. A
    // press without an entry goes on to QDialog.
    const auto it = accelerators_.find(QKeyCombination(modifiers, static_cast<Qt::Key>(event->key())).toCombined());
    if (it != accelerators_.end()) {
        frame_.accelerator(it->second);
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace partivona
