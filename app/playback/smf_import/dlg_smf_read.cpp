/*
 * Runs the import of a Standard MIDI File as a modal dialog with a status line, a progress bar and
 * a Cancel button. The first show posts a start command to a window registered with the control
 * host; handling it starts the file control, whose events come back through OnEvent. Its start
 * event loads the file, and its end event builds the score from what was read. state_ moves from
 * Idle through Reading and Building to Ended, and handlers test it because a cancel can arrive in
 * the middle of any stage. Ways out of the import meet in Finish, which closes the dialog once.
 */
#include "app/playback/smf_import/dlg_smf_read.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cstring>
#include <new>

#include "app/playback/control_host.h"
#include "engine/editing/undo_history.h"
#include "engine/model/memory_records.h"
#include "platform/ui/message_box.h"
#include "platform/ui/string_table.h"

namespace partivona {
namespace {

namespace com = platform::com;
namespace file = varl::file;

constexpr std::uint32_t kWmCommand = 0x0111;
constexpr int kProgressMax = 100;
constexpr qint64 kProgressIntervalMs = 50;
const QRect kControlRect(0, 0, 32, 32);
constexpr int kStatusMinWidth = 280;

// What the user is told when a file cannot become a score, or only in part.
constexpr const char* kNotMidiText = "The file \"%s\" cannot be read as a Standard MIDI File.";
// The arguments must be passed in the order of the placeholders: file name, track count, measure
// count.
constexpr const char* kTooLargeText =
    "The file \"%s\" cannot be opened: its %d tracks and %d measures are more than a score can hold.";
constexpr const char* kLeftOutText =
    "%d events of the file were left out: a measure of a score holds at most %d notes and MIDI messages.";

std::string fileName(const std::string& path) { return QFileInfo(QString::fromStdString(path)).fileName().toStdString(); }

}  // namespace

CDlgSMFRead::CDlgSMFRead(CKvDoc& doc, CDravelDoc* programDoc, std::string path, int quantCode, SmfImportOps& ops,
                         QWidget* parent)
    : QDialog(parent), doc_(doc), programDoc_(programDoc), path_(std::move(path)), quantCode_(quantCode), ops_(ops) {
    setObjectName("CDlgSMFRead");
    setModal(true);
    setWindowTitle(QFileInfo(QString::fromStdString(path_)).fileName());
    auto* grid = new QGridLayout(this);
    m_varlFile.Create("VarlFile", 0, kControlRect, this, IDC_FILE_CONTROL);
    // The control works unseen: the status text and the bar show its progress.
    m_varlFile.hide();
    status_ = new QLabel(this);
    status_->setObjectName(QString::number(IDC_STATUS));
    status_->setMinimumWidth(kStatusMinWidth);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QString::number(IDC_PROGRESS));
    progress_->setRange(0, kProgressMax);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QString::number(platform::ui::IDCANCEL));
    grid->addWidget(status_, 0, 0);
    grid->addWidget(progress_, 1, 0);
    grid->addWidget(cancel_, 2, 0, Qt::AlignRight);
    connect(cancel_, &QPushButton::clicked, this, &CDlgSMFRead::reject);

    window_ = controlHost().AddWindow(
        [this](std::uint32_t message, std::uintptr_t wParam, std::intptr_t) { OnWindowMessage(message, wParam); });
    // The window is registered first because the control needs its handle, and events are
    // subscribed to last, when the widgets they update exist.
    m_varlFile.SetWndHandle(static_cast<CVarlFile::L>(window_));
    advised_ = m_varlFile.Advise(this);
}

// The window goes first: its callback captures this, so a start command still waiting must not
// reach a dialog being destroyed.
CDlgSMFRead::~CDlgSMFRead() {
    controlHost().RemoveWindow(window_);
    if (advised_) m_varlFile.Unadvise(this);
    SetMidiFileRead(0);
}

int CDlgSMFRead::DoModal() { return exec() == QDialog::Accepted ? platform::ui::IDOK : platform::ui::IDCANCEL; }

// The start is posted, not called, so that the read begins from the event loop after the dialog is
// shown. started_ keeps a second show event, such as after hiding, from posting it again.
void CDlgSMFRead::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (started_) return;
    started_ = true;
    controlHost().PostMessage(window_, kWmCommand, ID_START_READ, 0);
}

// Acts on the start command only while Idle, so a dialog cancelled before the command arrives
// never starts reading.
void CDlgSMFRead::OnWindowMessage(std::uint32_t message, std::uintptr_t wParam) {
    if (message != kWmCommand || wParam != ID_START_READ || state_ != State::Idle) return;
    state_ = State::Reading;
    m_varlFile.StartEvent();
    // Without the control nothing starts the read: the import cannot run.
    if (state_ == State::Reading && !m_varlFile.hasControl()) Finish(QDialog::Rejected);
}

// Arguments that are absent or of another type than expected are ignored, so a malformed event
// changes nothing.
void CDlgSMFRead::OnEvent(com::DISPID id, std::span<const com::Variant> args) {
    if (id == file::UpdateProgress.id) {
        if (const auto* position = args.empty() ? nullptr : std::get_if<std::int16_t>(&args[0])) SetProgress(*position);
    } else if (id == file::StartRead.id) {
        OnStartRead();
    } else if (id == file::EndRead.id) {
        OnEndRead();
    } else if (id == file::OutMsg.id) {
        const auto* bytes = args.empty() ? nullptr : std::get_if<com::ByteBuffer>(&args[0]);
        if (!bytes || !bytes->data || bytes->capacity <= 0) return;
        const auto* text = reinterpret_cast<const char*>(bytes->data);
        // The text may fill the buffer without a terminating zero, so the length is bounded by the
        // capacity.
        SetStatus(std::string(text, ::strnlen(text, static_cast<std::size_t>(bytes->capacity))));
    }
}

void CDlgSMFRead::OnStartRead() {
    // The code is clamped, then turned into a power of two: code 1 gives 1, code 3 gives 1 << 2 =
    // 4.
    const int code = std::clamp(quantCode_, kSmfWholeCode, kSmfValueCodes);
    m_varlFile.SetQuantNote(static_cast<CVarlFile::S>(1 << (code - 1)));
    // Here -1 means success; any other value is a failed load.
    if (m_varlFile.LoadFile(path_) != -1) return;
    // A load that stops because the user cancelled is no fault of the file, so no message appears.
    if (!cancelled_ && state_ == State::Reading)
        platform::ui::showMessageText(platform::ui::formatText(kNotMidiText, {fileName(path_)}),
                                      platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
    Finish(QDialog::Rejected);
}

// Building happens inside this event handler, so the handler returns only after the score is built
// or given up.
void CDlgSMFRead::OnEndRead() {
    if (cancelled_ || state_ != State::Reading) {
        Finish(QDialog::Rejected);
        return;
    }
    state_ = State::Building;
    SmfScoreBuilder builder(doc_, m_varlFile, ops_, *this, quantCode_);
    SmfBuildResult built = SmfBuildResult::Cancelled;
    try {
        built = builder.Build();
    } catch (const std::bad_alloc&) {
        built = SmfBuildResult::TooLarge;  // a score too large for the memory is a failed read
    }
    if (built == SmfBuildResult::TooLarge && !cancelled_)
        platform::ui::showMessageText(
            platform::ui::formatText(kTooLargeText, {fileName(path_), static_cast<long long>(builder.trackCount()),
                                                     static_cast<long long>(m_varlFile.GetMeasNum())}),
            platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
    if (built != SmfBuildResult::Built) {
        Finish(QDialog::Rejected);
        return;
    }
    // The score is kept even when events were left out; the user is only told how many.
    if (builder.leftOut() > 0)
        platform::ui::showMessageText(
            platform::ui::formatText(kLeftOutText, {static_cast<long long>(builder.leftOut()),
                                                    static_cast<long long>(kMaxRecordHandles)}),
            platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
    m_varlFile.ResetBuffer();
    SetMidiFileRead(0);
    Finish(QDialog::Accepted);
}

void CDlgSMFRead::SetStatus(const std::string& text) {
    const QString shown = QString::fromStdString(text).left(static_cast<int>(kMaxStatusChars));
    // The comparison uses the shortened text, so messages that differ only past the limit don't
    // set the label again.
    if (status_->text() != shown) status_->setText(shown);
}

void CDlgSMFRead::SetProgress(int percent) {
    // Within one stage, a value arriving less than 50 ms after the last one shown is dropped, not
    // delayed: 40 shown, then 41 after 10 ms, leaves the bar at 40.
    if (progressState_ == state_ && progressShown_.isValid() && progressShown_.elapsed() < kProgressIntervalMs) return;
    // A new stage starts the bar again, so its first value is shown (and signalled) even when the stage before
    // ended on the same value because its later values came too soon to be shown.
    if (progressState_ != state_) progress_->reset();
    progressState_ = state_;
    progressShown_.start();
    progress_->setValue(std::clamp(percent, 0, kProgressMax));
}

// Handling waiting events here is what lets a click on Cancel take effect during long work. When
// this returns true the dialog may already have ended.
bool CDlgSMFRead::PumpAndCancelled() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return cancelled_;
}

void CDlgSMFRead::ReportNoLyricMemory() {
    platform::ui::showMessage(IDS_SMF_NO_MEMORY_FOR_LYRIC, platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
}

void CDlgSMFRead::reject() {
    if (state_ != State::Ended) {
        // Set before the read is terminated, so that whatever runs during that call already sees
        // the cancel.
        cancelled_ = true;
        m_varlFile.TerminateRead();
    }
    Finish(QDialog::Rejected);
}

// The first result wins: after a cancel, a later Finish from the unwinding read or build does
// nothing.
void CDlgSMFRead::Finish(int result) {
    if (state_ == State::Ended) return;
    // A cancel that arrives while the read or the build still runs ends the dialog now; the run notices the
    // flag and leaves without touching the dialog again.
    state_ = State::Ended;
    done(result);
}

void CDlgSMFRead::done(int result) {
    SetMidiFileRead(0);
    QDialog::done(result);
}

}  // namespace partivona
