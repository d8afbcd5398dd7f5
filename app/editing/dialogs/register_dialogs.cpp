#include "app/editing/dialogs/register_dialogs.h"

#include "app/editing/dialogs/file_info_dlg.h"
#include "app/editing/dialogs/note_report_dlg.h"
#include "app/editing/dialogs/pitch_dlgs.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_doc.h"

namespace partivona {

void registerEditingDialogs(DocServices& services, PitchOps& ops, platform::IniProfile& profile, HelpOpener* help) {
    services.dialogs[StructureDialog::PitchSet] = [&ops, &profile, help](CDravelDoc& doc, int voice) {
        CDlgPitchSet dialog(doc.engine(), voice, ops, profile, help, nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::FileInfo] = [help](CDravelDoc& doc, int) {
        CDlgFileInfo dialog(doc.fileBlocks(), help, nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::SelNoteReport] = [](CDravelDoc& doc, int voice) {
        CDlgSelNoteReport dialog(doc.engine(), voice, nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
}

}  // namespace partivona
