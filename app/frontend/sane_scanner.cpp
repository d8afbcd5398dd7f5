#include "app/frontend/sane_scanner.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/scan/sane_source.h"

namespace partivona {

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// A scanned page (or a failure) handed to the user-interface thread.
class ScanDoneEvent : public QEvent {
public:
    static QEvent::Type eventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    explicit ScanDoneEvent(std::optional<platform::image::Image> page) : QEvent(eventType()), page(std::move(page)) {}
    std::optional<platform::image::Image> page;
};

}  // namespace

// ---- dialog ------------------------------------------------------------------------------------------------------

ScanDialog::ScanDialog(SaneScanner& scanner, const QString& device, QWidget* parent) : QDialog(parent), scanner_(scanner) {
    setWindowTitle(text("スキャン"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(text("スキャナ: ") + device, this));
    status_ = new QLabel(text("原稿を置いて [スキャン] を押してください。"), this);
    layout->addWidget(status_);
    busy_ = new QProgressBar(this);
    busy_->setRange(0, 1);
    busy_->setValue(0);
    busy_->setTextVisible(false);
    layout->addWidget(busy_);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    scan_ = new QPushButton(text("スキャン"), this);
    close_ = new QPushButton(text("閉じる"), this);
    row->addWidget(scan_);
    row->addWidget(close_);
    layout->addLayout(row);
    connect(scan_, &QPushButton::clicked, this, [this] { scanner_.ScanOnce(); });
    connect(close_, &QPushButton::clicked, this, [this] { reject(); });
}

void ScanDialog::setScanning(bool scanning) {
    busy_->setRange(0, scanning ? 0 : 1);
    scan_->setEnabled(!scanning);
    status_->setText(scanning ? text("スキャンしています...")
                              : text("%1 ページをスキャンしました。").arg(scanner_.pagesScanned()));
}

void ScanDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    reject();
}

void ScanDialog::reject() {
    // The close request: the host closes the source (which ends this window).
    QMetaObject::invokeMethod(&scanner_, [s = &scanner_] { s->CloseSource(); }, Qt::QueuedConnection);
}

// ---- scanner -----------------------------------------------------------------------------------------------------

SaneScanner::SaneScanner(QWidget* host) : host_(host) {}

SaneScanner::~SaneScanner() { UnloadSourceManager(); }

bool SaneScanner::startSession() {
    if (!session_) session_ = std::make_unique<platform::scan::SaneSession>();
    return session_->ok();
}

bool SaneScanner::ChooseSource() {
    CloseSource();
    if (!startSession()) return false;
    const std::vector<platform::scan::ScanDevice> devices = session_->devices();
    if (devices.empty()) return false;
    QStringList names;
    int current = 0;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        names << QString::fromStdString(devices[i].name + "  (" + devices[i].vendor + " " + devices[i].model + ")");
        if (devices[i].name == chosen_) current = static_cast<int>(i);
    }
    // A default source counts as chosen when the list is cancelled.
    if (chosen_.empty()) chosen_ = devices.front().name;
    int index = -1;
    if (chooseDevice) {
        index = chooseDevice(host_, names, current);
    } else {
        bool ok = false;
        const QString item = QInputDialog::getItem(host_, text("スキャナの選択"), text("スキャナ:"), names, current, false, &ok);
        if (ok) index = static_cast<int>(names.indexOf(item));
    }
    if (index >= 0 && index < static_cast<int>(devices.size())) chosen_ = devices[static_cast<std::size_t>(index)].name;
    return !chosen_.empty();
}

bool SaneScanner::BeginAcquire() {
    if (!startSession()) return false;
    if (!session_->isOpen()) {
        if (chosen_.empty()) {
            const auto devices = session_->devices();
            if (devices.empty()) return false;
            chosen_ = devices.front().name;
        }
        if (!session_->open(chosen_)) return false;
    }
    if (!dialog_) {
        dialog_ = new ScanDialog(*this, QString::fromStdString(chosen_), host_);
        dialog_->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog_->setModal(false);
        dialog_->show();
    }
    return true;
}

void SaneScanner::stopWorker() {
    if (!worker_.joinable()) return;
    if (session_) session_->cancel();
    worker_.join();
}

void SaneScanner::CloseSource() {
    stopWorker();
    if (dialog_) {
        ScanDialog* dialog = dialog_;
        dialog_ = nullptr;
        dialog->hide();
        dialog->deleteLater();
        if (host_) host_->activateWindow();
    }
    if (session_) session_->close();
}

void SaneScanner::UnloadSourceManager() {
    CloseSource();
    session_.reset();
}

bool SaneScanner::IsSourceOpen() const { return session_ && session_->isOpen(); }

bool SaneScanner::ScanOnce() {
    if (!session_ || !session_->isOpen() || scanning()) return false;
    if (worker_.joinable()) worker_.join();  // ended: its post is its last act
    workerDone_ = false;
    if (dialog_) dialog_->setScanning(true);
    platform::scan::SaneSession* session = session_.get();
    worker_ = std::thread([this, session] {
        std::optional<platform::image::Image> page = session->scanPage();
        workerDone_ = true;
        QCoreApplication::postEvent(this, new ScanDoneEvent(std::move(page)));
    });
    return true;
}

bool SaneScanner::event(QEvent* e) {
    if (e->type() != ScanDoneEvent::eventType()) return QObject::event(e);
    auto* done = static_cast<ScanDoneEvent*>(e);
    if (worker_.joinable() && workerDone_) worker_.join();
    if (done->page) {
        ++pagesScanned_;
        if (onImageReceived) onImageReceived(*done->page);
    }
    if (dialog_) dialog_->setScanning(false);
    return true;
}

}  // namespace partivona
