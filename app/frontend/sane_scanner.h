// The wizard's scanner over the SANE layer: the device choice (the last chosen, else the first), our scan
// dialog as the source's window while it is enabled, and each page scanned on a worker whose end hands
// the image to the user-interface thread.
#pragma once

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/frontend/kv_wizard.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace platform::scan {
class SaneSession;
}

namespace partivona {

class SaneScanner;

// The source's window: Scan starts one page, Close (or closing the window) ends the source.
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
    // The scan dialog is up.
    bool IsEnabled() const { return dialog_ != nullptr; }

    // Starts one page on the worker; false when one is running or no device is open.
    bool ScanOnce();
    bool scanning() const { return worker_.joinable() && !workerDone_; }
    ScanDialog* dialog() const { return dialog_; }
    const std::string& chosenDevice() const { return chosen_; }
    int pagesScanned() const { return pagesScanned_; }

    // The device list dialog: the index chosen, -1 when cancelled. Null: a Qt list dialog.
    std::function<int(QWidget* parent, const QStringList& devices, int current)> chooseDevice;

protected:
    bool event(QEvent* event) override;

private:
    bool startSession();
    void stopWorker();

    QWidget* host_;
    std::unique_ptr<platform::scan::SaneSession> session_;
    std::string chosen_;
    ScanDialog* dialog_ = nullptr;
    std::thread worker_;
    std::atomic<bool> workerDone_{true};
    int pagesScanned_ = 0;
};

}  // namespace partivona
