// CProgressDlg: the modal dialog that recognises every page image of an open document again, one after
// another, on the batch worker (recognize_workers.h), and shows the progress: the page bar, the overall
// bar, the image being recognised, the engine's step and the overall percentage. Each page is shown as soon
// as it is done; Cancel asks first and then stops the engine; the dialog ends only once the worker has
// reported the end of the run.
//
// Threads: the engine's steps arrive as queued events, the worker's statuses as blocking queued calls, so
// every member is used on the user-interface thread only, except the run's cancelled and suppress-error
// flags (atomics that the worker reads). The worker is joined after the modal run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <QDialog>

#include "app/frontend/recognize_workers.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace partivona {

class CChildFrame;
class CDravelDoc;
class CDravelView;
class CThumbListBar;
class CThumbListCtrl;
class QueuedProgressSink;

inline constexpr int IDD_PROGRESS_DIALOG = 393;
inline constexpr int IDC_TOTAL_PROGRESS = 3311;
inline constexpr int IDC_PROGRESS_FILE = 3313;
inline constexpr int IDC_PROGRESS_PERCENT = 3314;
inline constexpr int IDC_PAGE_PROGRESS = 3315;
inline constexpr int IDC_PROGRESS_STATUS = 3318;
inline constexpr int IDC_CANCEL_RECOGNITION = 3322;
inline constexpr std::uint32_t WM_RECOG_PROGRESS = 1284;
inline constexpr std::uint32_t WM_BATCH_CLOSE = 1296;
inline constexpr const char* kProgressPreparingText = "Preparing...";
inline constexpr const char* kProgressCancellingText = "Cancelling...";
inline constexpr const char* kAskCancelRecognitionText = "Do you want to stop the recognition?";
inline constexpr const char* kProgressCaption = "Partivona 2.1";

class CProgressDlg : public QDialog, public BatchRecognitionHost {
public:
    explicit CProgressDlg(QWidget* parent = nullptr);
    ~CProgressDlg() override;

    // The child frame whose document, score view and thumbnails the run takes (the one the command
    // recorded); not owned.
    void SetTarget(CChildFrame* frame) { target_ = frame; }
    // The initialisation, the modal run and the worker joined; 1 when the run ended through its close post,
    // 0 when there was nothing to run.
    int DoModal();
    // Takes the frame's pieces, sets the ranges and texts, points the engine's progress at the dialog and
    // starts the worker. False without a document, a score view or thumbnails (nothing runs then); with no
    // thumbnail the run ends at once.
    bool OnInitDialog();

    // Display steps.
    void SetOverallRange(std::int32_t count);
    void ShowOverallPosition(std::int32_t position);
    void ShowFileName(const std::string& path);
    void ShowStatus(const std::string& text);
    // Message 1284: the engine is at step (0..99) of the current page.
    void OnRecogProgress(std::intptr_t step);
    // Message 1283: a status of the worker.
    void OnBatchStatus(std::int32_t code);
    // Button 3322.
    void OnCancelRecognition();
    // Message 1296.
    void OnBatchClose();

    // BatchRecognitionHost: the worker's calls, on the user-interface thread.
    void sendStatus(std::int32_t code) override { OnBatchStatus(code); }
    void clearFirstBatchPageDone() override;
    std::optional<RecognitionImage> LoadPageImage(std::int32_t page) override;
    std::string thumbnailPath(std::int32_t page) override;
    void setFileNameText(const std::string& text) override;
    void setChangingPage(bool signalled) override;
    void AppendRecognizedPage(std::int32_t addLeftover) override;
    void setImageScale(std::int32_t page, std::int32_t scale) override;
    int showErrorDialog(BatchRun& run) override;

    // The view's score editor bound again to its document's engine document, which the first added page
    // replaced; empty: the view has no editor to bind.
    std::function<void(CDravelView&)> attachScoreEditor;

    // At least one page was recognised and added (the command reads it after the run).
    bool batchRecognised() const { return m_bBatchResult; }
    bool running() const { return worker_.joinable() && !finished_; }
    const BatchRun& run() const { return run_; }
    std::int32_t overallMaximum() const { return m_nTotalMax; }
    std::int32_t overallPosition() const { return m_nTotalPos; }
    QProgressBar* pageProgress() const { return m_ctrlPageProgress; }
    QProgressBar* overallProgress() const { return m_ctrlTotalProgress; }
    QLabel* fileNameText() const { return m_staticFileName; }
    QLabel* statusText() const { return m_staticStatus; }
    QLabel* percentText() const { return m_staticPercent; }
    QPushButton* cancelButton() const { return m_btnCancel; }
    CDravelDoc* document() const { return m_pDoc; }

protected:
    bool event(QEvent* event) override;
    // Enter and Escape never end the dialog.
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override {}
    // The window's close button asks the cancel question; the dialog stays until the run ends.
    void closeEvent(QCloseEvent* event) override;

private:
    void showPageImage(int index);

    QProgressBar* m_ctrlPageProgress = nullptr;  // child widgets
    QProgressBar* m_ctrlTotalProgress = nullptr;
    QLabel* m_staticFileName = nullptr;
    QLabel* m_staticStatus = nullptr;
    QLabel* m_staticPercent = nullptr;
    QPushButton* m_btnCancel = nullptr;
    CChildFrame* target_ = nullptr;  // not owned
    CThumbListBar* m_pThumbBar = nullptr;
    CDravelView* m_pView = nullptr;
    CDravelDoc* m_pDoc = nullptr;
    CThumbListCtrl* m_pThumbList = nullptr;
    std::int32_t m_nTotalMin = 0;
    std::int32_t m_nTotalMax = 0;
    std::int32_t m_nTotalPos = 0;
    // The worker's page as of its last status (its own counter is read only while it waits on a status).
    std::int32_t m_nShownPage = 0;
    std::string m_strCurPath;
    bool m_bBatchResult = false;
    bool finished_ = false;
    BatchRun run_;
    std::unique_ptr<QueuedProgressSink> sink_;
    std::unique_ptr<UiThreadCalls> ui_;
    std::thread worker_;
};

}  // namespace partivona
