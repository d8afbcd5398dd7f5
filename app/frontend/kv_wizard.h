// The recognition wizard: our own sheet of pages (pages added and removed while it runs, buttons set by
// flags), the road from page images or a scanner to a score file. The run recognises one image (or frame)
// after the other on a worker (recognize_workers.h); the engine's steps and the worker's end arrive as
// queued progress events (message 1536), which the sheet's event filter turns into bars, counter, icons and
// the next start.
#pragma once

#include <QDialog>
#include <QEvent>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/frontend/page_preparation.h"
#include "platform/image/image_kit.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QLineEdit;
class QStackedWidget;
class QTreeWidget;

namespace partivona {

struct FrontendState;
class QueuedProgressSink;
class QtUiThreadCalls;
class CKvWThumbListCtrl;
class CKvWizard;

inline constexpr std::uint32_t WM_WIZARD_ERROR = 1537;
inline constexpr std::uint32_t WM_WIZARD_SCAN_START = 2561;
inline constexpr std::uint32_t WM_WIZARD_RUN_START = 2562;

// Wizard button flags.
inline constexpr int PSWIZB_NONE = 0;
inline constexpr int PSWIZB_BACK = 1;
inline constexpr int PSWIZB_NEXT = 2;
inline constexpr int PSWIZB_FINISH = 4;

inline constexpr int IDS_WIZARD_CAPTION = 102;
inline constexpr int IDS_TARGET_OPEN = 61218;
inline constexpr int IDB_WIZARD_STATE_ICONS = 460;

inline constexpr const char* kCancelRunText = "Do you want to stop the recognition?";
inline constexpr const char* kWizardMessageCaption = "Partivona 2.1";

// A message of the wizard to one of its windows (1537, 2561, 2562), posted as an event.
class WizardMessageEvent : public QEvent {
public:
    static QEvent::Type eventType();
    explicit WizardMessageEvent(std::uint32_t message) : QEvent(eventType()), message(message) {}
    std::uint32_t message;
};

// The scanner as the wizard uses it (the scanner layer's CTwain, or nothing on a machine without one).
class WizardScanner {
public:
    virtual ~WizardScanner() = default;
    // The source choice; true when a source is chosen.
    virtual bool ChooseSource() = 0;
    // Opens and enables the chosen source with its dialog; false when scanning cannot begin.
    virtual bool BeginAcquire() = 0;
    virtual void CloseSource() = 0;
    virtual void UnloadSourceManager() = 0;
    virtual bool IsSourceOpen() const = 0;
    // Images arrive through this call while the source is enabled.
    std::function<void(const platform::image::Image&)> onImageReceived;
};

// What the wizard leaves for the application, and what it asks of it. Dialogs are injectable.
struct WizardHandOver {
    std::string resultPath;                  // empty unless this run wrote the result
    std::vector<std::string> imagePaths;     // one per recognised page, in page order
    std::vector<std::uint32_t> frameIndexes; // parallel: 0 for a single image, else the frame number
};

struct WizardEnvironment {
    // Whether an open document has that path.
    std::function<bool(const std::string&)> isDocumentOpen;
    // The scanner folder setting (profile "SCANNER_PATH").
    std::function<std::string()> scannerFolder;
    std::function<void(const std::string&)> setScannerFolder;
    // The user's documents folder; empty when there is none.
    std::function<std::string()> documentsFolder;
    // File dialogs: chosen paths (empty when cancelled).
    std::function<std::vector<std::string>(QWidget* parent, const std::string& title, const std::string& filter)> openImageFiles;
    std::function<std::string(QWidget* parent, const std::string& initialPath)> saveTarget;
    std::function<std::string(QWidget* parent, const std::string& title, const std::string& start)> pickFolder;
    // The state icons (bitmap 460, four 15-pixel icons); a null image draws plain ones.
    QImage stateIcons;
    WizardScanner* scanner = nullptr;  // not owned; null: no scanner
};

// Qt's own dialogs and the documents folder of QStandardPaths for the members left empty.
void FillDefaultWizardEnvironment(WizardEnvironment& env);

// A page of the sheet.
class CKvWizardPage : public QWidget {
public:
    CKvWizardPage(CKvWizard& sheet, int dialogId);
    virtual void OnInitDialog() {}
    virtual void OnSetActive() {}
    // 0 go on to the next page, -1 stay.
    virtual int OnWizardNext() { return 0; }
    virtual int OnWizardBack() { return 0; }
    // true: the sheet may close.
    virtual bool OnQueryCancel() { return true; }
    int dialogId() const { return dialogId_; }
    bool initialised = false;

protected:
    CKvWizard& sheet_;

private:
    int dialogId_;
};

class CKvWizardSource;
class CKvWizardScan;
class CKvWizardFileSelect;
class CKvWizardTarget;
class CKvWizardProgress;
class CKvWizardComplete;

// Sorting of the file selection page: negative, 0 or positive.
int CompareImageNames(const std::string& a, const std::string& b);
// Every byte a digit 0-9 (an empty text counts).
bool IsAllDigits(const std::string& text);
// The target: folder of target + stem of the first image + ".zmf", or "%s_%d.zmf" when that file exists.
std::string MakeTargetName(const std::string& firstImage, const std::string& target);
// A chosen save path cut at the file name's last '.' (never a folder's) with ".zmf" appended.
std::string TargetWithScoreExtension(const std::string& path);

class CKvWizard : public QDialog {
public:
    CKvWizard(FrontendState& state, WizardEnvironment env, WizardHandOver& handOver, QWidget* parent = nullptr);
    ~CKvWizard() override;

    // The sheet.
    void AddPage(CKvWizardPage* page);
    void RemovePage(CKvWizardPage* page);
    bool HasPage(const CKvWizardPage* page) const;
    int pageCount() const { return static_cast<int>(pages_.size()); }
    CKvWizardPage* activePage() const;
    void SetActivePage(CKvWizardPage* page);
    void SetWizardButtons(int flags);
    // Presses Next (queued, as a posted button press).
    void PressNext();
    void SetCancelToClose();
    QPushButton* backButton() const { return back_; }
    QPushButton* nextButton() const { return next_; }
    QPushButton* finishButton() const { return finish_; }
    QPushButton* cancelButton() const { return cancel_; }
    void clickNext();
    void clickBack();
    void clickCancel();

    // The run.
    void StartNextImage();
    void StartWorker(std::unique_ptr<RecognitionImage> image);
    bool ChooseSource();
    void OnImageReceived(const platform::image::Image& image);
    // The run's end: writes the result (when pages were recognised and nothing was written yet).
    void WriteResult();

    FrontendState& state() { return state_; }
    WizardEnvironment& environment() { return env_; }
    WizardHandOver& handOver() { return handOver_; }

    std::int32_t m_nSourceKind = 0;
    std::vector<std::string> m_astrImagePaths;
    std::string m_strTarget;
    std::int32_t m_nNextImage = 0;
    std::int32_t m_bMultiFrame = 0;
    std::vector<std::unique_ptr<RecognitionImage>> m_apFrames;
    std::int32_t m_nNextFrame = -1;
    std::int32_t m_nLastFrame = -1;
    std::int32_t m_nImagesDone = 0;
    std::int32_t m_nFilesWritten = 0;
    std::int32_t m_bFinished = 0;
    std::int32_t m_bCameBack = 0;
    std::string m_strScanSubfolder;
    std::string m_strScanFolder;
    std::int32_t m_bCancel = 0;
    std::int32_t ScanGuard = 0;

    CKvWizardSource* m_pageSource;
    CKvWizardScan* m_pageScan;
    CKvWizardFileSelect* m_pageFileSelect;
    CKvWizardTarget* m_pageTarget;
    CKvWizardProgress* m_pageProgress;
    CKvWizardComplete* m_pageComplete;

protected:
    bool event(QEvent* event) override;
    void reject() override;

private:
    void OnProgress(std::uintptr_t wParam, std::intptr_t lParam);
    void joinWorker();
    void goTo(int index);

    FrontendState& state_;
    WizardEnvironment env_;
    WizardHandOver& handOver_;
    std::vector<CKvWizardPage*> pages_;  // in the sheet, in order
    int active_ = -1;
    QStackedWidget* stack_ = nullptr;
    QPushButton* back_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* finish_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::unique_ptr<QueuedProgressSink> sink_;
    std::unique_ptr<QtUiThreadCalls> ui_;
    std::thread worker_;
    bool closing_ = false;
};

// Source page (dialog 104).
class CKvWizardSource : public CKvWizardPage {
public:
    explicit CKvWizardSource(CKvWizard& sheet);
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    void OnFiles() { m_nSource = 1; }
    void OnScanner() { m_nSource = 2; }
    void OnBrowse();
    bool ChooseImageFiles();

    std::string m_strFolder;
    std::int32_t m_nSource = 2;
    QRadioButton* filesButton = nullptr;
    QRadioButton* scannerButton = nullptr;
    QLineEdit* folderEdit = nullptr;

private:
    void fillControls();
};

// Scan page (dialog 30752).
class CKvWizardScan : public CKvWizardPage {
public:
    explicit CKvWizardScan(CKvWizard& sheet);
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    void OnScan();
    void DeleteImages() { m_apImages.clear(); }
    void SaveScannedPages();
    void StartScan();

    CKvWThumbListCtrl* m_wndThumbs = nullptr;
    std::vector<platform::image::Image> m_apImages;

protected:
    bool event(QEvent* event) override;
};

// File selection page (dialog 30754).
class CKvWizardFileSelect : public CKvWizardPage {
public:
    explicit CKvWizardFileSelect(CKvWizard& sheet);
    void OnInitDialog() override;
    void OnSetActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;
    bool AddImageFiles();
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();
    void OnSort();
    // The rows' full paths in order.
    std::vector<std::string> rowPaths() const;

    QTreeWidget* m_wndList = nullptr;

private:
    void appendRow(const std::string& path);
    void enableButtons();
    void swapRows(int upper);
};

// Target page (dialog 105).
class CKvWizardTarget : public CKvWizardPage {
public:
    explicit CKvWizardTarget(CKvWizard& sheet);
    void OnSetActive() override;
    int OnWizardNext() override;
    void OnBrowse();

    std::string m_strTargetPath;
    QLineEdit* targetEdit = nullptr;
};

// Progress page (dialog 30753).
class CKvWizardProgress : public CKvWizardPage {
public:
    explicit CKvWizardProgress(CKvWizard& sheet);
    void OnInitDialog() override;
    void OnSetActive() override;
    bool OnQueryCancel() override;
    void OnRecognitionError();
    void SetRowIcon(int row, int icon);
    int rowIcon(int row) const;
    // The controls refreshed from the members.
    void UpdateData();

    QListWidget* m_wndList = nullptr;
    std::string m_strCounter;
    std::int32_t m_nFilesWritten = 0;
    QProgressBar* m_wndTotalBar = nullptr;
    QProgressBar* m_wndImageBar = nullptr;
    std::string m_strTargetText;
    std::string m_strStep;
    std::atomic<std::int32_t> m_bNoErrorDialog{0};
    std::int32_t m_nPageNumber = 1;

protected:
    bool event(QEvent* event) override;

private:
    QLabel* counter_ = nullptr;
    QLabel* files_ = nullptr;
    QLabel* target_ = nullptr;
    QLabel* step_ = nullptr;
    std::vector<QIcon> icons_;
};

// Complete page (dialog 108).
class CKvWizardComplete : public CKvWizardPage {
public:
    explicit CKvWizardComplete(CKvWizard& sheet);
    void OnSetActive() override;
    QLabel* imagesLabel = nullptr;
    QLabel* filesLabel = nullptr;
};

}  // namespace partivona
