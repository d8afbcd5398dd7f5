/*
 * Connects the wizard to a scanner by running CTwain over a SaneSourceManager and showing
 * ScanDialog while the source wants its interface. ChooseSource and BeginAcquire load the manager
 * on demand. A click on Scan goes through ScanOnce to the manager; its queued wake-up lets CTwain
 * process the source's messages, and a finished page comes back through Host to received and on to
 * onImageReceived. Closing the dialog is only a request: the window goes when the showInterface
 * hook is called with false or the manager is unloaded.
 */
#include "app/frontend/sane_scanner.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/frontend/wizard_text.h"
#include "platform/image/dib.h"
#include "platform/scan/sane_source_manager.h"

namespace partivona {

// ---- dialog ------------------------------------------------------------------------------------------------------

ScanDialog::ScanDialog(SaneScanner& scanner, const QString& device, QWidget* parent) : QDialog(parent), scanner_(scanner) {
    setWindowTitle(WizardText("Scan"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(WizardText("Scanner: ") + device, this));
    status_ = new QLabel(WizardText("Place the page and press [Scan]."), this);
    layout->addWidget(status_);
    busy_ = new QProgressBar(this);
    busy_->setRange(0, 1);
    busy_->setValue(0);
    busy_->setTextVisible(false);
    layout->addWidget(busy_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    scan_ = new QPushButton(WizardText("Scan"), this);
    close_ = new QPushButton(WizardText("Close"), this);
    row->addWidget(scan_);
    row->addWidget(close_);
    layout->addLayout(row);
    connect(scan_, &QPushButton::clicked, this, [this] { scanner_.ScanOnce(); });
    connect(close_, &QPushButton::clicked, this, [this] { reject(); });
}

void ScanDialog::setScanning(bool scanning) {
    // A range of 0 to 0 turns the bar into Qt's moving busy indicator; 0 to 1 makes it an ordinary
    // bar again.
    busy_->setRange(0, scanning ? 0 : 1);
    scan_->setEnabled(!scanning);
    status_->setText(scanning ? WizardText("Scanning...")
                              : WizardText("Pages scanned: %1").arg(scanner_.pagesScanned()));
}

void ScanDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    reject();
}

// Escape also arrives here. QDialog::reject is not called, because hiding the window alone would
// leave dialog_ set and the source enabled.
void ScanDialog::reject() {
    // The close request: the host closes the source, which ends this window.
    scanner_.RequestClose();
}

// ---- scanner -----------------------------------------------------------------------------------------------------

namespace {
// What the host offers to the source when woken (the source's messages are queued in the manager).
constexpr int kWakeMessage = 0;
}  // namespace

// Passes CTwain's images to the scanner. Unloading in this destructor, before the base's runs,
// keeps the OnImageReceived override in force meanwhile.
class SaneScanner::Host : public platform::scan::CTwain {
public:
    Host(SaneScanner& scanner, platform::scan::SourceManagerLoader loader) : CTwain(std::move(loader)), scanner_(scanner) {}
    ~Host() override { UnloadSourceManager(); }
    void OnImageReceived(std::span<const std::uint8_t> dib, const platform::scan::TW_IMAGEINFO&) override { scanner_.received(dib); }

private:
    SaneScanner& scanner_;
};

SaneScanner::SaneScanner(QWidget* host) : host_(host) {}

// Unloading here, while the members still exist, matters because the manager's hooks use dialog_
// and host_ through this object.
SaneScanner::~SaneScanner() { UnloadSourceManager(); }

bool SaneScanner::load() {
    if (!twain_) {
        twain_ = std::make_unique<Host>(*this, [this]() -> std::unique_ptr<platform::scan::SourceManagerEntry> {
            platform::scan::SaneSourceHooks hooks;
            hooks.chooseDevice = [this](const std::vector<platform::scan::ScanDevice>& devices, int current) {
                QStringList names;
                for (const platform::scan::ScanDevice& d : devices)
                    names << QString::fromStdString(d.name + "  (" + d.vendor + " " + d.model + ")");
                if (chooseDevice) return chooseDevice(host_, names, current);
                bool ok = false;
                const QString item = QInputDialog::getItem(host_, WizardText("Select a Scanner"), WizardText("Scanner:"), names, current, false, &ok);
                return ok ? static_cast<int>(names.indexOf(item)) : -1;
            };
            hooks.showInterface = [this](bool show) { showInterface(show); };
            // From the source's worker: the transfer runs here on the user-interface thread.
            hooks.wakeHost = [this] { QMetaObject::invokeMethod(this, [this] { wake(); }, Qt::QueuedConnection); };
            auto manager = std::make_unique<platform::scan::SaneSourceManager>(std::move(hooks), chosen_);
            // CTwain takes ownership of the manager; this raw pointer is for direct calls until
            // UnloadSourceManager clears it.
            manager_ = manager.get();
            return manager;
        });
        twain_->activateHost = [this] {
            if (host_) host_->activateWindow();
        };
    }
    if (twain_->IsLoaded()) return true;
    // The source manager wants a window: the host's, else this object stands for it.
    const auto window = reinterpret_cast<std::uintptr_t>(host_ ? static_cast<QObject*>(host_) : this);
    // A loaded manager that did not open counts as a failure too, and is unloaded so that the next
    // call tries afresh.
    if (twain_->LoadSourceManager(window) && twain_->m_bDSMOpen) return true;
    UnloadSourceManager();
    return false;
}

void SaneScanner::showInterface(bool show) {
    if (show && !dialog_) {
        dialog_ = new ScanDialog(*this, QString::fromStdString(manager_ ? manager_->openDevice() : chosen_), host_);
        dialog_->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog_->setModal(false);
        dialog_->show();
    } else if (!show && dialog_) {
        ScanDialog* dialog = dialog_;
        // Cleared first so that IsEnabled is false at once and no later call reaches the old
        // window. deleteLater lets a click handler of the dialog that is still on the stack
        // finish.
        dialog_ = nullptr;
        dialog->hide();
        dialog->deleteLater();
    }
}

bool SaneScanner::ChooseSource() {
    if (!load()) return false;
    // A default source counts as chosen when the list is cancelled.
    const bool chosen = twain_->ChooseSource();
    // An empty device name keeps the earlier choice, which is what the next manager is created
    // with.
    if (const std::string device = manager_->deviceOf(twain_->m_SourceId); chosen && !device.empty()) chosen_ = device;
    return chosen;
}

bool SaneScanner::BeginAcquire() {
    if (!load() || !twain_->BeginAcquire()) return false;
    chosen_ = manager_->openDevice();
    return true;
}

void SaneScanner::CloseSource() {
    if (!twain_) return;
    // Read before closing, since closing ends the enabled state; the host window is brought
    // forward only if the source had been enabled.
    const bool wasEnabled = twain_->IsSourceEnabled();
    twain_->CloseSource();
    if (wasEnabled && host_) host_->activateWindow();
}

void SaneScanner::UnloadSourceManager() {
    if (twain_) twain_->UnloadSourceManager();
    manager_ = nullptr;
    // Takes down a dialog that unloading left up, and does nothing when it is already gone.
    showInterface(false);
}

bool SaneScanner::IsSourceOpen() const { return twain_ && twain_->IsSourceOpen(); }

bool SaneScanner::scanning() const { return manager_ && manager_->scanning(); }

bool SaneScanner::ScanOnce() {
    if (!manager_ || !manager_->Scan()) return false;
    // The button is disabled only once the manager has accepted the scan; wake enables it again
    // when no scan is running.
    if (dialog_) dialog_->setScanning(true);
    return true;
}

void SaneScanner::RequestClose() {
    if (manager_) manager_->RequestClose();
}

void SaneScanner::wake() {
    if (!twain_) return;
    twain_->HandleTwainMessage(&kWakeMessage);
    // The message may have closed the dialog, counted a page or ended the scan, so the state is
    // read only now.
    if (dialog_) dialog_->setScanning(scanning());
}

void SaneScanner::received(std::span<const std::uint8_t> dib) {
    // A copy of the source's bitmap: the source frees its own after this call.
    const std::optional<platform::image::LoadedImage> page = platform::image::ImageFromDib(dib);
    if (!page) return;
    // An unreadable bitmap has returned above, uncounted and unreported. Counting comes before the
    // callback, so pagesScanned() already gives 1 there for the first page.
    ++pagesScanned_;
    if (onImageReceived) onImageReceived(page->image);
}

}  // namespace partivona
