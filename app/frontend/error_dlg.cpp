/*
 * Shows a modal question made of a wrapped text, one check box and an OK/Cancel row, and turns the
 * way it is closed into 1 or 2. The check box only mirrors m_bSuppress: a click flips the field,
 * stores it through the owner's pointer while the dialog is still open, and then sets the box from
 * the field again.
 */
#include "app/frontend/error_dlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace partivona {

namespace {

constexpr const char* kTitle = "Recognition Error";
constexpr const char* kMessage =
    "This image could not be recognised.\nPress OK to go on with the next image, or Cancel to stop the recognition.";
constexpr const char* kSuppressCaption = "Do not show this message again";
constexpr const char* kCancelCaption = "Cancel";
constexpr int kTextWidth = 340;  // pixels: the second sentence wraps after its first clause

}  // namespace

CErrorDlg::CErrorDlg(QWidget* owner, int ownerKind, std::atomic<std::int32_t>* ownerSuppress)
    : QDialog(owner), m_pOwner(owner), m_nOwnerKind(ownerKind), ownerSuppress_(ownerSuppress) {
    setWindowTitle(QCoreApplication::translate("Wizard", kTitle));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QCoreApplication::translate("Wizard", kMessage), this);
    text->setWordWrap(true);
    text->setMinimumWidth(kTextWidth);
    layout->addWidget(text);
    suppress_ = new QCheckBox(QCoreApplication::translate("Wizard", kSuppressCaption), this);
    suppress_->setObjectName(QString::number(IDC_SUPPRESS_ERRORS));
    layout->addWidget(suppress_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QCoreApplication::translate("Wizard", kCancelCaption));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(suppress_, &QCheckBox::clicked, this, [this] { OnSuppressClicked(); });
    updateControls();
}

// Escape and the window's close button also end exec() with Rejected, so they count as Cancel and
// give 2.
int CErrorDlg::DoModal() { return exec() == QDialog::Rejected ? 2 : 1; }

void CErrorDlg::OnSuppressClicked() {
    // The field, not the box, is the truth here: 0 becomes 1 and 1 becomes 0. Without an owner
    // flag the choice stays in the dialog.
    m_bSuppress = m_bSuppress ? 0 : 1;
    if (ownerSuppress_) ownerSuppress_->store(m_bSuppress);
    updateControls();
}

void CErrorDlg::updateControls() {
    // The blocker keeps setChecked from emitting signals, so bringing the box into line with the
    // field is silent.
    const QSignalBlocker block(suppress_);
    suppress_->setChecked(m_bSuppress != 0);
}

}  // namespace partivona
