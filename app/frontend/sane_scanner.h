// The wizard's scanner: CTwain over the SANE source manager (platform/scan). The device choice (the last
// chosen, else the first), our scan dialog as the source's window while it is enabled, each page scanned on
// the source's worker, whose end wakes this object on the user-interface thread to run the transfer.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "app/frontend/kv_wizard.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace platform::scan {
class SaneSourceManager;
}

namespace partivona {

class SaneScanner;

// The source's window: Scan starts one page, Close (or closing the window) asks the host to close the source.
class ScanDialog : public QDialog {
public:
    ScanDialog(SaneScanner& scanner, const QString& device, QWidget* parent);
    void setScanning(bool scanning);
    QPushButton* scanButton() const { return scan_; }
    QPushButton* closeButton() const { return close_; }
    QLabel* statusLabel() const { return status_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    SaneScanner& scanner_;
    QLabel* status_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QPushButton* scan_ = nullptr;
    QPushButton* close_ = nullptr;
};

class SaneScanner : public QObject, public WizardScanner {
public:
    explicit SaneScanner(QWidget* host);
    ~SaneScanner() override;

    bool ChooseSource() override;
    bool BeginAcquire() override;
    void CloseSource() override;
    void UnloadSourceManager() override;
    bool IsSourceOpen() const override;
    // The scan dialog is up (the source is enabled).
    bool IsEnabled() const { return dialog_ != nullptr; }

    // Starts one page on the source's worker; false when one is running or no source is enabled.
    bool ScanOnce();
    // The scan dialog closes: the source asks to be closed, and a running scan stops.
    void RequestClose();
    bool scanning() const;
    ScanDialog* dialog() const { return dialog_; }
    const std::string& chosenDevice() const { return chosen_; }
    int pagesScanned() const { return pagesScanned_; }

    // The device list dialog: the index chosen, -1 when cancelled. Null: a Qt list dialog.
    std::function<int(QWidget* parent, const QStringList& devices, int current)> chooseDevice;

private:
    class Host;
    bool load();
    void showInterface(bool show);
    void wake();
    void received(std::span<const std::uint8_t> dib);

    QWidget* host_;
    std::unique_ptr<Host> twain_;
    platform::scan::SaneSourceManager* manager_ = nullptr;  // owned by twain_ while it is loaded
    std::string chosen_;
    ScanDialog* dialog_ = nullptr;
    int pagesScanned_ = 0;
};

}  // namespace partivona
