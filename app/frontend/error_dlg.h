// The error dialog of a failed page: go on with the next page (OK, 1) or stop the run (Cancel, 2); its
// check box suppresses the dialog for the rest of the run and writes the owner's flag at once.
#pragma once

#include <QDialog>

#include <atomic>
#include <cstdint>

class QCheckBox;

namespace partivona {

inline constexpr int IDD_ERROR_DIALOG = 315;
inline constexpr int IDC_SUPPRESS_ERRORS = 1053;

class CErrorDlg : public QDialog {
public:
    // ownerKind 0: the batch progress dialog; 1: the wizard's progress page. ownerSuppress is that owner's
    // flag (not owned; it outlives the dialog).
    CErrorDlg(QWidget* owner, int ownerKind, std::atomic<std::int32_t>* ownerSuppress);

    // 2 when the user chose Cancel, otherwise 1.
    int DoModal();
    void OnSuppressClicked();

    QWidget* m_pOwner = nullptr;
    std::int32_t m_bSuppress = 0;
    std::int32_t m_nOwnerKind = 0;

    QCheckBox* suppressBox() const { return suppress_; }

private:
    void updateControls();

    std::atomic<std::int32_t>* ownerSuppress_ = nullptr;
    QCheckBox* suppress_ = nullptr;
};

}  // namespace partivona
