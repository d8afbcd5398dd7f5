// The wizard's pages that collect the images and the target: source, scan, file selection, target.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/frontend/kv_wizard.h"
#include "app/frontend/thumb_list.h"
#include "app/frontend/translation.h"
#include "app/frontend/wizard_text.h"
#include "platform/image/image_file_types.h"
#include "platform/image/qt_image_file.h"
#include "platform/ui/message_box.h"

namespace partivona {

namespace {

using platform::image::FileNameOfPath;
using platform::image::FolderOfPath;

// Collects a list of image paths and one target path on the shared sheet, which the later pages
// work from. The source page either asks for image files and takes the scan page out, or opens a
// scanner whose images the scan page writes to disk as numbered PNG files. Both roads fill the
// sheet's path list, which the file selection page shows as rows, lets the user reorder, and reads
// back on Next to derive a free score name. The target page then lets that name be changed and
// refuses one that belongs to an open document. Going back sets a flag on the sheet that makes the
// source page rebuild the page order.
constexpr const char* kFolderTitle = "The scanned pages are saved. Check the folder for the image files, then click [OK].";
constexpr const char* kOpenImagesTitle = "Open Image Files";
constexpr const char* kFolderName = "Partivona";

// Folder strings are joined to names by plain concatenation, so they must end in a slash. "/scans"
// becomes "/scans/", "/scans/" stays as it is, and an empty text becomes "/", so callers with a
// possibly empty folder test for that first.
std::string withSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// The image file dialog. On OK the chosen paths replace the wizard's images and the hand-over's, and the
// target folder becomes the first path's; the chosen paths (none when cancelled).
std::vector<std::string> chooseImageFiles(CKvWizard& sheet, QWidget* owner) {
    std::vector<std::string> chosen =
        sheet.environment().openImageFiles(owner, TranslatedText("Wizard", kOpenImagesTitle), platform::image::BuildImageOpenFilter());
    // Cancelling returns before anything is touched, so the earlier selection, hand-over and
    // target stay valid.
    if (chosen.empty()) return chosen;
    sheet.m_astrImagePaths = chosen;
    // The two hand-over lists are parallel, so they are emptied together; entries for an earlier
    // selection must not be paired with the new images.
    sheet.handOver().imagePaths.clear();
    sheet.handOver().frameIndexes.clear();
    sheet.m_strTarget = FolderOfPath(chosen.front());
    return chosen;
}

std::string lower(std::string s) {
    // The cast matters because std::tolower is undefined for negative values other than EOF, which
    // a plain char above 127 can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Stem and extension at the last '.'; a name without one, or with its only '.' first, is all stem.
std::pair<std::string, std::string> splitName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {name, {}};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// The error_code overload does not throw on a file system error; it returns false, so a path that
// cannot be examined counts as not existing.
bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

}  // namespace

bool IsAllDigits(const std::string& text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Compares file names only, without case; the folder plays no part, so "/a/1.png" and "/b/1.PNG"
// are equal. When both stems are all digits they compare as numbers, which puts "2.png" before
// "10.png". Otherwise the whole names compare as text, and "page10.png" comes before "page2.png".
int CompareImageNames(const std::string& a, const std::string& b) {
    const std::string nameA = lower(FileNameOfPath(a));
    const std::string nameB = lower(FileNameOfPath(b));
    const auto [stemA, extA] = splitName(nameA);
    const auto [stemB, extB] = splitName(nameB);
    if (IsAllDigits(stemA) && IsAllDigits(stemB)) {
        const long long numberA = std::strtoll(stemA.c_str(), nullptr, 10);
        const long long numberB = std::strtoll(stemB.c_str(), nullptr, 10);
        if (numberA != numberB) return numberA < numberB ? -1 : 1;
        // Equal numbers are decided by the extension alone: "002.png" and "2.png" give 0, while
        // "2.jpg" comes before "2.png".
        return std::strcmp(extA.c_str(), extB.c_str());
    }
    return std::strcmp(nameA.c_str(), nameB.c_str());
}

// Only the folder part of the target is used, so it may be a bare folder with its slash or a file
// name from an earlier pass. With image "/scans/song.v2.png" and target "/scores/" the first
// candidate is "/scores/song.v2.zmf"; if that exists, "/scores/song.v2_1.zmf" is tried, then "_2"
// and so on. The file is not created here, so the name is free only at the time of the check.
std::string MakeTargetName(const std::string& firstImage, const std::string& target) {
    const std::string name = FileNameOfPath(firstImage);
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string folder = FolderOfPath(target);
    for (int k = 0;; ++k) {
        std::string candidate = stem;
        if (k > 0) candidate += "_" + std::to_string(k);
        candidate += ".zmf";
        if (!fileExists(folder + candidate)) return folder + candidate;
    }
}

// The name is split from the folder before the dot is searched, so "/a.b/song" gives
// "/a.b/song.zmf" and not "/a.zmf". Whatever extension was typed is replaced: "song.txt" also ends
// as "song.zmf".
std::string TargetWithScoreExtension(const std::string& path) {
    const std::string folder = FolderOfPath(path);
    const std::string name = FileNameOfPath(path);
    const std::size_t dot = name.rfind('.');
    return folder + (dot == std::string::npos ? name : name.substr(0, dot)) + ".zmf";
}

// ---- source page -----------------------------------------------------------------------------------------------

CKvWizardSource::CKvWizardSource(CKvWizard& sheet) : CKvWizardPage(sheet, 104) {
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(WizardText("Choose where the pages of the score come from."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    scannerButton = new QRadioButton(WizardText("Scan them with a scanner"), this);
    scannerButton->setObjectName("234");
    filesButton = new QRadioButton(WizardText("Load image files"), this);
    filesButton->setObjectName("237");
    layout->addWidget(scannerButton);
    auto* folderRow = new QHBoxLayout;
    folderRow->addSpacing(20);
    folderRow->addWidget(new QLabel(WizardText("Folder for scanned pages:"), this));
    folderEdit = new QLineEdit(this);
    folderEdit->setObjectName("317");
    folderEdit->setReadOnly(true);
    folderRow->addWidget(folderEdit, 1);
    auto* browse = new QPushButton(WizardText("Browse..."), this);
    browse->setObjectName("319");
    folderRow->addWidget(browse);
    layout->addLayout(folderRow);
    layout->addWidget(filesButton);
    layout->addStretch(1);
    // The radio buttons report through clicked, which setChecked does not emit, so fillControls
    // can set them from m_nSource without calling these handlers back.
    connect(filesButton, &QRadioButton::clicked, this, [this] { OnFiles(); });
    connect(scannerButton, &QRadioButton::clicked, this, [this] { OnScanner(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

// Settles the scan folder in three steps: the stored setting, else a subfolder of the documents
// folder, else the current directory. A fallback is not written to the setting; in this page only
// OnBrowse stores a folder.
void CKvWizardSource::OnInitDialog() {
    WizardEnvironment& env = sheet_.environment();
    m_strFolder = env.scannerFolder();
    if (m_strFolder.empty()) {
        // The documents folder's "Partivona", made when missing; the current directory is left alone.
        const std::string documents = env.documentsFolder();
        if (!documents.empty()) {
            const std::string folder = withSlash(documents) + kFolderName;
            std::error_code error;
            std::filesystem::create_directories(folder, error);
            m_strFolder = folder;
        } else {
            m_strFolder = QDir::currentPath().toStdString();
        }
    }
    m_strFolder = withSlash(m_strFolder);
    fillControls();
    // The target starts as a folder with its slash; the file selection page later turns it into a
    // full file name.
    sheet_.m_strTarget = m_strFolder;
}

void CKvWizardSource::fillControls() {
    folderEdit->setText(QString::fromStdString(m_strFolder));
    filesButton->setChecked(m_nSource == 1);
    scannerButton->setChecked(m_nSource == 2);
}

// Entering this page puts the wizard back to its full set of pages, because the source choice is
// open again. Any image list from an earlier pass is dropped, and OnWizardNext then shapes the
// sheet for the source chosen.
void CKvWizardSource::OnSetActive() {
    fillControls();
    sheet_.SetWizardButtons(PSWIZB_NEXT);
    sheet_.m_astrImagePaths.clear();
    if (sheet_.m_bCameBack) {
        // After a pass with image files the scan page has already been removed by OnWizardNext;
        // only a scanner pass (kind 2) still has it in the sheet. With the other four removed as
        // well, the additions below restore the order scan, file selection, target, progress,
        // complete.
        if (sheet_.m_nSourceKind == 2) sheet_.RemovePage(sheet_.m_pageScan);
        for (CKvWizardPage* page : std::initializer_list<CKvWizardPage*>{sheet_.m_pageFileSelect, sheet_.m_pageTarget,
                                                                          sheet_.m_pageProgress, sheet_.m_pageComplete})
            sheet_.RemovePage(page);
        sheet_.m_bCameBack = 0;
    }
    for (CKvWizardPage* page : std::initializer_list<CKvWizardPage*>{sheet_.m_pageScan, sheet_.m_pageFileSelect,
                                                                      sheet_.m_pageTarget, sheet_.m_pageProgress,
                                                                      sheet_.m_pageComplete})
        sheet_.AddPage(page);
    fillControls();
}

// A new folder has to reach three places: this page's member, the stored setting and the sheet's
// target. Cancelling changes none of them.
void CKvWizardSource::OnBrowse() {
    const std::string chosen = sheet_.environment().pickFolder(this, TranslatedText("Wizard", kFolderTitle), m_strFolder);
    if (chosen.empty()) return;
    m_strFolder = withSlash(chosen);
    sheet_.environment().setScannerFolder(m_strFolder);
    sheet_.m_strTarget = m_strFolder;
    fillControls();
}

bool CKvWizardSource::ChooseImageFiles() {
    return !chooseImageFiles(sheet_, this).empty();
}

// Copies the choice to the sheet, where OnSetActive looks it up after a return. A cancelled file
// dialog or source choice gives -1 and keeps the user here.
int CKvWizardSource::OnWizardNext() {
    sheet_.m_nSourceKind = m_nSource;
    if (m_nSource == 1) {
        if (!ChooseImageFiles()) return -1;
        // Without the scan page the file selection page is the next one. This happens only after
        // files were chosen, so a cancelled dialog leaves the sheet whole.
        sheet_.RemovePage(sheet_.m_pageScan);
        return 0;
    }
    sheet_.m_strTarget = m_strFolder;
    // SaveScannedPages creates its time-stamped subfolder below this folder.
    sheet_.m_strScanFolder = m_strFolder;
    if (!sheet_.ChooseSource()) return -1;
    return 0;
}

// ---- scan page ---------------------------------------------------------------------------------------------------

CKvWizardScan::CKvWizardScan(CKvWizard& sheet) : CKvWizardPage(sheet, 30752) {
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(WizardText("Scan the pages in the scanner's window. The scanned pages are listed here."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    m_wndThumbs = new CKvWThumbListCtrl(this);
    m_wndThumbs->setObjectName("324");
    layout->addWidget(m_wndThumbs, 1);
    auto* scan = new QPushButton(WizardText("Scan"), this);
    scan->setObjectName("323");
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(scan);
    layout->addLayout(row);
    connect(scan, &QPushButton::clicked, this, [this] { OnScan(); });
}

void CKvWizardScan::OnInitDialog() {
    // The thumbnails and the image vector start out empty together.
    DeleteImages();
    m_wndThumbs->Initialize();
}

void CKvWizardScan::OnSetActive() {
    // Next depends on images already held, so pages kept from an earlier visit can be used without
    // scanning again.
    sheet_.SetWizardButtons(PSWIZB_BACK | (m_apImages.empty() ? 0 : PSWIZB_NEXT));
    // The start is posted, so activation finishes before the scanner is opened; Qt takes ownership
    // of the event, which must therefore be on the heap. After a step back the scan does not start
    // by itself, and the user presses Scan instead.
    if (!sheet_.m_bCameBack) QCoreApplication::postEvent(this, new WizardMessageEvent(WM_WIZARD_SCAN_START));
}

// Reached from both the queued start message and the Scan button. Without a scanner it does
// nothing.
void CKvWizardScan::StartScan() {
    if (sheet_.ScanGuard) return;
    WizardScanner* scanner = sheet_.environment().scanner;
    if (!scanner) return;
    // The guard covers just the BeginAcquire call. If that call lets events through, a second
    // start arriving meanwhile returns at once instead of opening the source again.
    sheet_.ScanGuard = 1;
    const bool started = scanner->BeginAcquire();
    sheet_.ScanGuard = 0;
    // A start that fails may leave the source partly opened, so it is closed before the next
    // attempt.
    if (!started) scanner->CloseSource();
}

bool CKvWizardScan::event(QEvent* e) {
    if (e->type() == WizardMessageEvent::eventType() && static_cast<WizardMessageEvent*>(e)->message == WM_WIZARD_SCAN_START) {
        StartScan();
        return true;
    }
    return CKvWizardPage::event(e);
}

void CKvWizardScan::OnScan() {
    StartScan();
    // Only images that are already held when StartScan returns enable Next here.
    if (!m_apImages.empty()) sheet_.SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
}

int CKvWizardScan::OnWizardBack() {
    // Tells the source page to take out and re-add the following pages, and keeps this page from
    // starting a scan by itself if it is shown again before that.
    sheet_.m_bCameBack = 1;
    if (WizardScanner* scanner = sheet_.environment().scanner) scanner->CloseSource();
    return 0;
}

// Writes the images held in memory to disk and makes the written files the sheet's image list, so
// scanned pages go on exactly like chosen files.
void CKvWizardScan::SaveScannedPages() {
    // The subfolder is made once and remembered on the sheet. Going back and pressing Next again
    // writes to the same folder, where "001.png" of the earlier pass is written over.
    if (sheet_.m_strScanSubfolder.empty()) {
        const std::string stamp = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss").toStdString();
        std::string folder = withSlash(sheet_.m_strScanFolder) + stamp;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        sheet_.m_strScanSubfolder = folder + "/";
    }
    sheet_.m_astrImagePaths.clear();
    for (std::size_t i = 0; i < m_apImages.size(); ++i) {
        char name[32];
        // Numbers start at 1 and are padded to three digits: index 0 gives "001.png", index 11
        // "012.png". The all-digit stems make CompareImageNames order them by number, also past
        // 999.
        std::snprintf(name, sizeof name, "%03d.png", static_cast<int>(i + 1));
        const std::string path = sheet_.m_strScanSubfolder + name;
        bool saved = platform::image::SaveImageFile(path, m_apImages[i], platform::image::ImageType::Png);
        if (!saved) {
            // The second attempt drops the alpha channel on a copy, so the image held by the page
            // keeps its own.
            platform::image::Image opaque = m_apImages[i];
            platform::image::dropAlpha(opaque);
            saved = platform::image::SaveImageFile(path, opaque, platform::image::ImageType::Png);
        }
        // A page that fails both attempts is left out of the list but keeps its number: if the
        // second of three fails, the list holds "001.png" and "003.png".
        if (saved) sheet_.m_astrImagePaths.push_back(path);
    }
    if (WizardScanner* scanner = sheet_.environment().scanner; scanner && scanner->IsSourceOpen()) scanner->CloseSource();
}

// Goes on even when no file could be saved; the file selection page then has no rows and leaves
// Next disabled until images are added.
int CKvWizardScan::OnWizardNext() {
    SaveScannedPages();
    return 0;
}

// ---- file selection page ---------------------------------------------------------------------------------------

CKvWizardFileSelect::CKvWizardFileSelect(CKvWizard& sheet) : CKvWizardPage(sheet, 30754) {
    auto* layout = new QHBoxLayout(this);
    m_wndList = new QTreeWidget(this);
    m_wndList->setObjectName("269");
    m_wndList->setRootIsDecorated(false);
    m_wndList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_wndList->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_wndList, 1);
    auto* buttons = new QVBoxLayout;
    // The handler type is a member returning void. AddImageFiles returns bool and does not fit it,
    // so "Add..." carries a null handler and is connected separately in the loop.
    const struct {
        const char* caption;
        const char* id;
        void (CKvWizardFileSelect::*handler)();
    } commands[] = {
        {QT_TRANSLATE_NOOP("Wizard", "Add..."), "3309", nullptr},
        {QT_TRANSLATE_NOOP("Wizard", "Remove"), "3310", &CKvWizardFileSelect::OnRemove},
        {QT_TRANSLATE_NOOP("Wizard", "Up"), "289", &CKvWizardFileSelect::OnMoveUp},
        {QT_TRANSLATE_NOOP("Wizard", "Down"), "274", &CKvWizardFileSelect::OnMoveDown},
        {QT_TRANSLATE_NOOP("Wizard", "Sort"), "446", &CKvWizardFileSelect::OnSort},
    };
    for (const auto& c : commands) {
        auto* button = new QPushButton(WizardText(c.caption), this);
        button->setObjectName(c.id);
        buttons->addWidget(button);
        // The handler is captured by value, because the table is local to the constructor and gone
        // by the time a button is clicked.
        if (c.handler) connect(button, &QPushButton::clicked, this, [this, h = c.handler] { (this->*h)(); });
        else connect(button, &QPushButton::clicked, this, [this] { AddImageFiles(); });
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

void CKvWizardFileSelect::OnInitDialog() {
    m_wndList->setColumnCount(3);
    m_wndList->setHeaderLabels({WizardText("File Name"), WizardText("Size"), WizardText("Folder")});
    m_wndList->setColumnWidth(0, 150);
    m_wndList->setColumnWidth(1, 80);
    m_wndList->setColumnWidth(2, 300);
    m_wndList->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
}

void CKvWizardFileSelect::appendRow(const std::string& path) {
    // Constructing the item with the tree as parent appends it as the last row and gives the tree
    // ownership.
    auto* item = new QTreeWidgetItem(m_wndList);
    item->setText(0, QString::fromStdString(FileNameOfPath(path)));
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    char sizeText[32];
    // Whole kilobytes, rounded down: 2047 bytes show as "1 KB" and 500 bytes as "0 KB". On an
    // error file_size returns the largest possible value, so the error code is tested first and 0
    // is shown.
    std::snprintf(sizeText, sizeof sizeText, "%lld KB", error ? 0LL : static_cast<long long>(size / 1024));
    item->setText(1, QString::fromLatin1(sizeText));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(2, QString::fromStdString(FolderOfPath(path)));
    // The full path travels with the row; rowPaths and so OnSort read it from here rather than
    // from the visible columns.
    item->setData(0, Qt::UserRole, QString::fromStdString(path));
}

std::vector<std::string> CKvWizardFileSelect::rowPaths() const {
    std::vector<std::string> paths;
    for (int i = 0; i < m_wndList->topLevelItemCount(); ++i)
        paths.push_back(m_wndList->topLevelItem(i)->data(0, Qt::UserRole).toString().toStdString());
    return paths;
}

void CKvWizardFileSelect::enableButtons() {
    sheet_.SetWizardButtons(PSWIZB_BACK | (m_wndList->topLevelItemCount() > 0 ? PSWIZB_NEXT : 0));
}

// The rows are rebuilt from the sheet's list at each activation, so changes to the rows last only
// once OnWizardNext has copied them back.
void CKvWizardFileSelect::OnSetActive() {
    m_wndList->clear();
    for (const std::string& path : sheet_.m_astrImagePaths) appendRow(path);
    enableButtons();
}

// The dialog helper replaces the sheet's image list with just the new choice, while the rows here
// are appended to. Until Next is pressed the rows are therefore the complete list. The helper also
// moves the target folder to that of the first newly chosen file.
bool CKvWizardFileSelect::AddImageFiles() {
    const std::vector<std::string> chosen = chooseImageFiles(sheet_, this);
    if (chosen.empty()) return false;
    for (const std::string& path : chosen) appendRow(path);
    enableButtons();
    return true;
}

void CKvWizardFileSelect::OnRemove() {
    if (QTreeWidgetItem* item = m_wndList->currentItem(); item && item->isSelected())
        delete m_wndList->takeTopLevelItem(m_wndList->indexOfTopLevelItem(item));
    enableButtons();
}

// Exchanges the contents of rows upper and upper + 1 while the items stay in place. Both rows must
// exist, which the callers check. The three texts and the stored path have to move together, or
// sorting would bring back a different file than the one shown.
void CKvWizardFileSelect::swapRows(int upper) {
    QTreeWidgetItem* a = m_wndList->topLevelItem(upper);
    QTreeWidgetItem* b = m_wndList->topLevelItem(upper + 1);
    for (int c = 0; c < 3; ++c) {
        const QString t = a->text(c);
        a->setText(c, b->text(c));
        b->setText(c, t);
    }
    const QVariant path = a->data(0, Qt::UserRole);
    a->setData(0, Qt::UserRole, b->data(0, Qt::UserRole));
    b->setData(0, Qt::UserRole, path);
}

void CKvWizardFileSelect::OnMoveUp() {
    QTreeWidgetItem* item = m_wndList->currentItem();
    if (!item || !item->isSelected()) return;
    const int row = m_wndList->indexOfTopLevelItem(item);
    // Covers the top row (0) and an item that is not a top-level one (-1).
    if (row <= 0) return;
    swapRows(row - 1);
    // Since only contents were exchanged, the selection is moved by hand to follow the file, and
    // repeated clicks keep moving the same one.
    m_wndList->setCurrentItem(m_wndList->topLevelItem(row - 1));
}

void CKvWizardFileSelect::OnMoveDown() {
    QTreeWidgetItem* item = m_wndList->currentItem();
    if (!item || !item->isSelected()) return;
    const int row = m_wndList->indexOfTopLevelItem(item);
    if (row < 0 || row + 1 >= m_wndList->topLevelItemCount()) return;
    swapRows(row);
    m_wndList->setCurrentItem(m_wndList->topLevelItem(row + 1));
}

void CKvWizardFileSelect::OnSort() {
    // Insertion sort: the name comparison mixes numeric and text order, which is not a strict weak order
    // across both kinds of names, and a plain insertion stays bounded and stable with any comparison.
    std::vector<std::string> paths = rowPaths();
    for (std::size_t i = 1; i < paths.size(); ++i)
        for (std::size_t j = i; j > 0 && CompareImageNames(paths[j - 1], paths[j]) > 0; --j) std::swap(paths[j - 1], paths[j]);
    // The paths were copied out beforehand, so deleting the rows loses only the selection.
    m_wndList->clear();
    for (const std::string& path : paths) appendRow(path);
}

int CKvWizardFileSelect::OnWizardBack() {
    // The flag is set whichever page comes before: the source page uses it to rebuild the sheet,
    // the scan page to hold back its automatic start.
    sheet_.m_bCameBack = 1;
    return 0;
}

int CKvWizardFileSelect::OnWizardNext() {
    sheet_.SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    sheet_.m_astrImagePaths.clear();
    for (int i = 0; i < m_wndList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_wndList->topLevelItem(i);
        // The path is put together from the folder and name columns, which relies on the folder
        // text keeping its trailing slash.
        sheet_.m_astrImagePaths.push_back((item->text(2) + item->text(0)).toStdString());
    }
    if (sheet_.m_astrImagePaths.empty()) return -1;
    // Derived again on each pass from the first row, so reordering the rows can change the
    // proposed name. A target chosen earlier by Browse keeps its folder but not its file name.
    sheet_.m_strTarget = MakeTargetName(sheet_.m_astrImagePaths.front(), sheet_.m_strTarget);
    return 0;
}

// ---- target page -------------------------------------------------------------------------------------------------

CKvWizardTarget::CKvWizardTarget(CKvWizard& sheet) : CKvWizardPage(sheet, 105) {
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(WizardText("Check the file the recognised score is saved to. Press [Next] to start the recognition."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* row = new QHBoxLayout;
    targetEdit = new QLineEdit(this);
    targetEdit->setObjectName("238");
    targetEdit->setReadOnly(true);
    row->addWidget(targetEdit, 1);
    auto* browse = new QPushButton(WizardText("Browse..."), this);
    browse->setObjectName("436");
    row->addWidget(browse);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

void CKvWizardTarget::OnSetActive() {
    sheet_.SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    m_strTargetPath = sheet_.m_strTarget;
    targetEdit->setText(QString::fromStdString(m_strTargetPath));
}

void CKvWizardTarget::OnBrowse() {
    const std::string& target = sheet_.m_strTarget;
    const std::string name = FileNameOfPath(target);
    const std::size_t dot = name.rfind('.');
    // The dialog is offered the path without its extension, "/scores/song" for "/scores/song.zmf";
    // TargetWithScoreExtension puts ".zmf" on whatever comes back.
    const std::string base = FolderOfPath(target) + (dot == std::string::npos ? name : name.substr(0, dot));
    const std::string chosen = sheet_.environment().saveTarget(this, base);
    if (chosen.empty()) return;
    sheet_.m_strTarget = TargetWithScoreExtension(chosen);
    // The sheet's value, this page's copy and the edit field are kept equal, because OnWizardNext
    // checks the text of the field.
    m_strTargetPath = sheet_.m_strTarget;
    targetEdit->setText(QString::fromStdString(m_strTargetPath));
}

int CKvWizardTarget::OnWizardNext() {
    m_strTargetPath = targetEdit->text().toStdString();
    // An open document must not be the target of the run, so the user is told which path is meant
    // and stays here to choose another.
    if (sheet_.environment().isDocumentOpen(m_strTargetPath)) {
        const std::string message = platform::ui::loadString(IDS_TARGET_OPEN) + "\n(" + m_strTargetPath + ")";
        platform::ui::showMessageText(message, platform::ui::MB_OK);
        return -1;
    }
    return 0;
}

}  // namespace partivona
