/*
 * Builds a small window with a status line and a bar, and registers a factory that hands out a
 * shown one per call. Each report changes the two widgets and repaints them at once, because the
 * import never returns to the event loop in between.
 */
#include "app/playback/enc_import/dlg_anc_to_kvc.h"

#include <algorithm>
#include <utility>

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/shell/doc_services.h"
#include "app/shell/dravel_doc.h"
#include "engine/import/enc_convert.h"
#include "platform/ui/message_box.h"

namespace partivona {

namespace {
constexpr int kDialogWidth = 360;
}  // namespace

CDlgAncToKvc::CDlgAncToKvc(CDravelDoc* doc, std::string file, CEncDoc* reader, QWidget* parent)
    : QDialog(parent), doc_(doc), file_(std::move(file)), reader_(reader) {
    setObjectName("CDlgAncToKvc");
    setWindowTitle(QString::fromUtf8(file_.c_str()));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel(this);
    status_->setObjectName(QString::number(IDC_STATUS));
    layout->addWidget(status_);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QString::number(IDC_PROGRESS));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    layout->addWidget(progress_);
    setMinimumWidth(kDialogWidth);
}

CDlgAncToKvc::~CDlgAncToKvc() = default;

void CDlgAncToKvc::OnLoadProgress(int percent, const char* text) {
    // A null text keeps the one already shown; an empty string clears it.
    if (text) status_->setText(QString::fromUtf8(text));
    // QProgressBar ignores a value outside its range, so 150 would leave the bar where it stood;
    // clamped, it shows 100, and -5 shows 0.
    progress_->setValue(std::clamp(percent, 0, 100));
    // Painted now: the import holds the thread, so no event loop would paint it. No events are processed
    // here, so that nothing else runs while the document is half converted.
    if (isVisible()) {
        status_->repaint();
        progress_->repaint();
    }
}

void registerEncoreProgress(DocServices& services, std::function<QWidget*()> parent) {
    quorbel::enc::setImportTextSource([](std::uint32_t id) { return platform::ui::findString(id); });
    // The parent is asked for at each call, not at registration, so its window may be created
    // later. The caller owns the dialog.
    services.makeEncoreProgress = [parent = std::move(parent)](CDravelDoc& doc) -> std::unique_ptr<quorbel::LoadProgress> {
        auto dialog = std::make_unique<CDlgAncToKvc>(&doc, doc.GetPathName(), nullptr, parent ? parent() : nullptr);
        dialog->show();
        return dialog;
    };
}

}  // namespace partivona
