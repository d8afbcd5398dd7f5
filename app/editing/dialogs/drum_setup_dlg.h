// The drum map editor CDlgDrumSetup (dialog 12204): per MIDI key its name, whether it is used, its staff
// position, its head and whether it is the default key of its position; new, copy, rename and delete of
// whole tables. Mode 1 (command 26320) edits every table; mode 0 is opened for one drum staff. The editor
// works on its own copies; OK (and Save) puts them into the program's table array, where the engine
// finds them, and writes the drum table file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "app/shell/drum_tables.h"

class CKvDoc;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace partivona {

class FileChooser;
class HelpOpener;

inline constexpr const char* kHelpDrumSetupTopic = "file_lib_drum.htm";

// Points the drum staves of the document's score at their tables' new places after the editor stored its
// tables: newIndexOfOld[i] is where program table i went (-1: deleted; such staves are left to fall back
// to table 0), and the staff's head takes that table's index and name.
void repointDrumStaves(CKvDoc& doc, const std::vector<int>& newIndexOfOld, const DrumTableArray& tables);

// The name of MIDI key 0..127: the pitch names of strings 42777..42788 and the octave ("C-1" for 0).
std::string midiKeyName(int key);

// The name dialog (12200): caption and first text given; at most 40 characters; an empty text is refused
// with 62043 and the dialog stays.
class CDlgInput : public QDialog {
public:
    static constexpr int IDD = 12200;
    static constexpr int IDC_TEXT = 42062;
    static constexpr int kMaxChars = 40;
    static constexpr std::uint32_t IDS_EMPTY = 62043;

    CDlgInput(const QString& caption, const QString& text, QWidget* parent);
    void accept() override;
    QLineEdit* edit() const { return edit_; }
    QString text() const;

private:
    QLineEdit* edit_;
};

class CDlgDrumSetup : public QDialog {
public:
    static constexpr int IDD = 12204;
    static constexpr int IDC_TABLES = 42259;
    static constexpr int IDC_KEYS = 42221;
    static constexpr int IDC_HEAD = 42271;
    static constexpr int IDC_POSITION = 42223;
    static constexpr int IDC_DEFAULT = 42022;
    static constexpr int IDC_MENU = 42237;
    static constexpr int IDC_PICTURE = 12026;
    static constexpr int ID_NEW = 42756;
    static constexpr int ID_DELETE = 42757;
    static constexpr int ID_RENAME = 42758;
    static constexpr int ID_COPY = 42759;
    static constexpr int ID_SAVE = 42761;
    static constexpr int ID_IMPORT = 42760;
    static constexpr std::uint32_t IDS_NAME_TAKEN = 62073;
    static constexpr std::uint32_t IDS_NO_TABLE = 62074;
    static constexpr std::uint32_t IDS_NAME_CAPTION = 62075;
    static constexpr std::uint32_t IDS_DELETE_SUFFIX = 62076;
    static constexpr std::uint32_t IDS_TABLE_CAPTION = 62077;
    static constexpr std::uint32_t IDS_TEN_TABLES = 62078;
    static constexpr std::uint32_t IDS_ASK_DELETE = 61918;
    static constexpr std::uint32_t IDS_ASK_CHANGED = 61917;
    static constexpr std::uint32_t IDS_IMPORT_TITLE = 62079;
    static constexpr std::uint32_t IDS_NOT_DRUM_FILE = 62080;
    static constexpr int kHeads = 5;
    static constexpr int kNameBytes = 63;  // a name field of 64 bytes keeps its NUL

    // app: the program's tables (their array stays where the engine points); settings: the remembered key
    // and table. doc: the engine document (may be null).
    CDlgDrumSetup(CKvDoc* doc, int mode, DrumTables& app, DrumSettings& settings, QWidget* parent);
    ~CDlgDrumSetup() override;

    // Mode 0: the drum staff's table, before the dialog shows; the second percussion kind's picture.
    void setCurrentTable(int index);
    void setSecondKind(bool second) { secondKind_ = second; }
    int currentTable() const { return current_; }
    int tableCount() const { return static_cast<int>(tables_.size()); }
    const _DRUMTABLEITEM& table(int i) const { return *tables_[static_cast<std::size_t>(i)]; }

    // Called after the tables were stored with where each former table went (see repointDrumStaves).
    std::function<void(const std::vector<int>& newIndexOfOld)> tablesMoved;
    // Asks for a table name (the name dialog by default); nullopt when cancelled.
    std::function<std::optional<QString>(const QString& caption, const QString& initial)> askName;

    // Help shows the editor's topic; without an opener the dialog has no Help button.
    void setHelp(HelpOpener* help);
    // Where Import asks for a drum table file.
    void setFileChooser(FileChooser* chooser) { chooser_ = chooser; }

    void selectKey(int key);
    void setKeyUsed(int key, bool used);
    void setHead(int head);
    void setPosition(int position);
    void setDefault(bool on);
    void renameKey(int key, const QString& name);
    // The menu's commands.
    void newTable();
    void deleteTable();
    void renameTable();
    void copyTable();
    // Import (42760): a chosen drum table file's tables join the editor's, up to 10 in all; a table whose
    // name the editor holds already, or that finds no room, is left out and named in a message. A file
    // that names no first table is refused (62080) and another asked for.
    void importTables();
    // What the menu offers for the current table (delete and rename are greyed for the first).
    QMenu* menu() const { return menu_; }
    void updateMenu();
    // Save: as OK, the dialog staying open; false when refused or the file could not be written.
    bool save();
    void accept() override;

    QTreeWidget* keys() const { return keys_; }
    QComboBox* tables() const { return tableCombo_; }
    QComboBox* head() const { return head_; }
    QListWidget* positions() const { return positions_; }
    QCheckBox* defaultBox() const { return default_; }
    int selectedKey() const { return key_; }

private:
    void fillTableCombo();
    void fillKeys();
    void showKey();
    void storeKey();
    void storeRows();
    std::optional<std::string> uniqueName(const QString& caption, const QString& initial, int except);
    void selectTable(int index);

    CKvDoc* doc_;
    int mode_;
    DrumTables& app_;
    DrumSettings& settings_;
    std::vector<std::unique_ptr<_DRUMTABLEITEM>> tables_;
    std::vector<int> origin_;  // per table: the program table it copies, -1 for a new one
    std::string path_;
    int current_ = 0;
    int key_ = 0;
    bool secondKind_ = false;
    bool loading_ = false;
    QComboBox* tableCombo_;
    QTreeWidget* keys_;
    QComboBox* head_;
    QListWidget* positions_;
    QCheckBox* default_;
    QPushButton* menuButton_;
    QPushButton* helpButton_ = nullptr;
    HelpOpener* help_ = nullptr;
    FileChooser* chooser_ = nullptr;
    QMenu* menu_;
    QWidget* picture_;
};

}  // namespace partivona
