// CDlgPartSetLite (dialog 30738): the modeless part panel of the main frame. It holds the part list under
// a header whose columns follow the list's column extents, keeps at least kMinWidth pixels of width, hides
// instead of closing, and swallows Enter and Escape. Its five buttons: insert staves, delete staves, staff
// view, connect staves (commands of the document) and one that shows or hides the current staff's voice
// lines.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include <QDialog>

#include "app/editing/part_list.h"
#include "app/shell/doc_services.h"
#include "platform/ui/menu_resource.h"

class QHeaderView;
class QLineEdit;
class QPushButton;
class QStandardItemModel;

namespace partivona {

// What the panel needs of the main frame.
struct PartPanelFrame {
    // Sends a command of the active document (the buttons).
    std::function<void(std::uint32_t command)> command = [](std::uint32_t) {};
    // The document shown; null without one.
    std::function<CDravelDoc*()> activeDocument = [] { return nullptr; };
    // Dispatches a command of the accelerator table as the main frame does.
    std::function<void(std::uint32_t command)> accelerator = [](std::uint32_t) {};
};

class CDlgPartSetLite : public QDialog, public PartPanel {
public:
    static constexpr int IDD = 30738;
    static constexpr int IDC_HEADER = 101;
    static constexpr int IDC_NAME_EDIT = 1452;
    static constexpr int kMinWidth = 536;
    static constexpr int kMinHeight = 100;
    static constexpr std::uint32_t IDS_HEADER_FIRST = 62149;  // eight titles
    static constexpr int kHeaderItems = 8;
    static constexpr int kExpandButton = 25000;  // the voice-lines button's id
    static constexpr std::array<std::uint32_t, 4> kCommandButtons = {25078, 25079, 26253, 25081};
    static constexpr std::uint32_t IDR_ACCELERATORS = 125;  // the main frame's table

    CDlgPartSetLite(PartListOps& ops, const platform::IniProfile* devices, PartListHost host, PartPanelFrame frame,
                    QWidget* parent);

    CTreeListLite* partList() const { return list_; }
    QHeaderView* header() const { return header_; }
    QLineEdit* nameEdit() const { return edit_; }

    // PartPanel.
    QWidget* widget() override { return this; }
    bool IsVisible() const override { return isVisible(); }
    void RefreshPartList(CDravelDoc& doc) override;
    // A newly bound view's score is listed; no view empties the list.
    void BindView(CDravelView* view) override;
    // The same from an engine document.
    void RefreshPartList(CKvDoc& doc);
    // The keys the panel passes on to the frame (the bundle's table IDR_ACCELERATORS at construction).
    void LoadAccelTable(const std::vector<platform::ui::Accelerator>& table);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placeChildren();

    PartPanelFrame frame_;
    CTreeListLite* list_;
    QHeaderView* header_;
    QStandardItemModel* headerModel_;
    QLineEdit* edit_;
    int listHeight_ = 0;
    CDravelView* boundView_ = nullptr;
    std::map<int, std::uint32_t> accelerators_;  // QKeyCombination::toCombined() -> command
};

}  // namespace partivona
