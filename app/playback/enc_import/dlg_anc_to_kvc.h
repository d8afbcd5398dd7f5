// CDlgAncToKvc (dialog 322): the modeless progress dialog of the Encore import. The reader and both
// conversion passes report to it (quorbel::LoadProgress); each report sets the bar (1195, 0..100) and, when
// it carries a text, the status text (3108), and is painted before the call returns: the import runs on
// the user-interface thread. It has no buttons. User-interface thread only.
#pragma once

#include <functional>
#include <string>

#include <QDialog>

#include "engine/import/load_progress.h"

class CEncDoc;
class QLabel;
class QProgressBar;

namespace partivona {

class CDravelDoc;
struct DocServices;

class CDlgAncToKvc : public QDialog, public quorbel::LoadProgress {
public:
    static constexpr int IDD = 322;
    static constexpr int IDC_PROGRESS = 1195;
    static constexpr int IDC_STATUS = 3108;

    // Nothing is owned; any of the three may be null.
    CDlgAncToKvc(CDravelDoc* doc, std::string file, CEncDoc* reader, QWidget* parent);
    ~CDlgAncToKvc() override;

    void OnLoadProgress(int percent, const char* text) override;

    QProgressBar* progressBar() const { return progress_; }
    QLabel* statusText() const { return status_; }
    CDravelDoc* document() const { return doc_; }
    const std::string& file() const { return file_; }
    CEncDoc* reader() const { return reader_; }

private:
    CDravelDoc* doc_;
    std::string file_;
    CEncDoc* reader_;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
};

// Installs the dialog as the document's Encore progress (shown modeless over parent's window while the
// file is read and converted) and the program's string table as the source of the import's texts.
void registerEncoreProgress(DocServices& services, std::function<QWidget*()> parent);

}  // namespace partivona
