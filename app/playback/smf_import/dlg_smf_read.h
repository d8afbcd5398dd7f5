// CDlgSMFRead (dialog 257): the modal progress dialog of the MIDI file import. It hosts the file control
// (1201), which reads, analyses and quantises the file; driven by the control's events it shows the
// progress (1195) and the status text (1199) and, when the read ends, builds the score into the engine
// document (SmfScoreBuilder).
//
// Its run: shown -> command 1192 -> StartEvent -> StartRead (SetQuantNote, LoadFile) -> EndRead (the
// build, ResetBuffer) -> IDOK. A failed load or a cancel, during the read or the build, ends it with
// IDCANCEL. The MIDI-file-read switch that the opener sets is cleared on every exit.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QDialog>
#include <QElapsedTimer>

#include "app/playback/smf_import/smf_score_builder.h"
#include "app/playback/varl_wrappers.h"
#include "platform/com/control.h"

class CKvDoc;
class QLabel;
class QProgressBar;
class QPushButton;

namespace partivona {

class CDravelDoc;
class SmfImportOps;

class CDlgSMFRead : public QDialog, public platform::com::EventSink, private SmfBuildHost {
public:
    static constexpr int IDD = 257;
    static constexpr int IDC_FILE_CONTROL = 1201;
    static constexpr int IDC_PROGRESS = 1195;
    static constexpr int IDC_STATUS = 1199;
    static constexpr std::uint32_t ID_START_READ = 1192;  // posted to itself when shown
    static constexpr std::size_t kMaxStatusChars = 256;

    enum class State : std::uint8_t { Idle, Reading, Building, Ended };

    // doc: the target engine document; programDoc may be null. quantCode: the quantisation note code (1
    // whole, 2 half, ...). Nothing is owned.
    CDlgSMFRead(CKvDoc& doc, CDravelDoc* programDoc, std::string path, int quantCode, SmfImportOps& ops,
                QWidget* parent);
    ~CDlgSMFRead() override;

    // IDOK after a completed import, IDCANCEL after a failure or a cancel.
    int DoModal();

    State state() const { return state_; }
    CDravelDoc* programDocument() const { return programDoc_; }
    CVarlFile m_varlFile;
    QProgressBar* progressBar() const { return progress_; }
    QLabel* statusText() const { return status_; }
    QPushButton* cancelButton() const { return cancel_; }

    // The cancel handler: stops the read, sets the cancel flag, ends the dialog.
    void reject() override;
    void done(int result) override;

    // platform::com::EventSink: the file control's events.
    void OnEvent(platform::com::DISPID id, std::span<const platform::com::Variant> args) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnWindowMessage(std::uint32_t message, std::uintptr_t wParam);
    void OnStartRead();
    void OnEndRead();
    void SetStatus(const std::string& text);
    void Finish(int result);

    // SmfBuildHost.
    void SetStatusText(const std::string& text) override { SetStatus(text); }
    void SetProgress(int percent) override;
    bool PumpAndCancelled() override;
    void ReportNoLyricMemory() override;

    CKvDoc& doc_;
    CDravelDoc* programDoc_;
    std::string path_;
    int quantCode_;
    SmfImportOps& ops_;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::uint32_t window_ = 0;  // the dialog's window id in the control host
    bool cancelled_ = false;
    bool started_ = false;
    bool advised_ = false;
    State state_ = State::Idle;
    // The bar repaints at once on every change of its value, and the read and the build report 0 to 100
    // for every track: a new value is shown when the run enters a state or a 20th of a second after the
    // last one shown, so that the repaints follow the time the run takes, not its tracks.
    State progressState_ = State::Idle;
    QElapsedTimer progressShown_;
};

}  // namespace partivona
