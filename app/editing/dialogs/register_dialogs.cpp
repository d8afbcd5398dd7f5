/*
 * Fills the document services' dialog table with handlers, keyed by structure dialog. When the
 * program calls a handler with a document and a voice, it builds the dialog on the stack without a
 * parent, runs it modally with exec and returns 1 if it was accepted and 2 otherwise. The handlers
 * keep their own copies of the host, so the caller's host may go away after registration. The help
 * opener and the profile path are asked for when a dialog opens, not when it is registered, so
 * later changes in the program take effect. Only the pitch dialog and the selected-note report use
 * the voice.
 */
#include "app/editing/dialogs/register_dialogs.h"

#include "app/editing/text/edit_lyrics_dlg.h"

#include "app/editing/dialogs/file_info_dlg.h"
#include "app/editing/dialogs/key_tempo_dlg.h"
#include "app/editing/dialogs/meas_ins_del_dlg.h"
#include "app/editing/dialogs/meas_num_dlg.h"
#include "app/editing/dialogs/time_sign_dlg.h"
#include "app/editing/dialogs/note_report_dlg.h"
#include "app/editing/dialogs/page_layout_dlgs.h"
#include "app/editing/dialogs/staff_attr_dlgs.h"
#include "app/editing/dialogs/staff_ins_del_dlg.h"
#include "app/editing/dialogs/pitch_dlgs.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_doc.h"
#include "platform/core/ini_profile.h"

namespace partivona {

// An unset profilePath is allowed and gives an empty path. The help function is called without
// such a check, so it must hold a function; its default returns null, which means no help.
void registerEditingDialogs(DocServices& services, PitchOps& ops, EditingDialogHost host) {
    // ops is captured by reference and used at each call, while host is copied into the handler.
    services.dialogs[StructureDialog::PitchSet] = [&ops, host](CDravelDoc& doc, int voice) {
        // The profile is declared before the dialog and so destroyed after it; the dialog keeps a
        // reference to it for its whole life.
        platform::IniProfile profile(host.profilePath ? host.profilePath() : std::string());
        CDlgPitchSet dialog(doc.engine(), voice, ops, profile, host.help(), nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::FileInfo] = [host](CDravelDoc& doc, int) {
        CDlgFileInfo dialog(doc.fileBlocks(), host.help(), nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::EditLyrics] = [host](CDravelDoc& doc, int) {
        // The callback holds the document by reference. That is enough because the dialog is a
        // local that ends before this handler returns.
        CDlgEditLyrics dialog(doc.engine(), host.help(), [&doc] { doc.UpdateAllViews(); }, nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::SelNoteReport] = [](CDravelDoc& doc, int voice) {
        CDlgSelNoteReport dialog(doc.engine(), voice, nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::MeasIns] = [host](CDravelDoc& doc, int) {
        CDlgMeasIns dialog(doc.engine(), host.help(), nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::MeasDel] = [host](CDravelDoc& doc, int) {
        CDlgMeasDel dialog(doc.engine(), host.help(), nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::TempoSet] = [host](CDravelDoc& doc, int) {
        CDlgTempoSet dialog(doc.engine(), host.help(), nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::KeySign] = [](CDravelDoc& doc, int) {
        CDlgKeySign dialog(doc.engine(), nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::TimeSign] = [host](CDravelDoc& doc, int) {
        // Built afresh at each opening, and before the dialog so that it outlives it.
        platform::IniProfile profile(host.profilePath ? host.profilePath() : std::string());
        CDlgTimeSign dialog(doc.engine(), profile, host.help(), nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::MeasNum] = [host](CDravelDoc& doc, int) {
        CDlgMeasNum dialog(doc.engine(), host.help(), nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::MeasPerBlock] = [host](CDravelDoc& doc, int) {
        CDlgMeasPerBlock dialog(doc.engine(), host.help(), nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::ScoreType] = [host](CDravelDoc& doc, int) {
        CDlgScoreType dialog(doc.engine(), host.help(), nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::PageIns] = [host](CDravelDoc& doc, int) {
        CDlgPageIns dialog(doc.engine(), host.help(), nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::PageDel] = [host](CDravelDoc& doc, int) {
        CDlgPageDel dialog(doc.engine(), host.help(), nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::StaffIns] = [host](CDravelDoc& doc, int) {
        CDlgStaffIns dialog(doc.engine(), host.help(), host.drumTables, nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::StaffDel] = [host](CDravelDoc& doc, int) {
        CDlgStaffDel dialog(doc.engine(), host.help(), nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::StaffViewAttr] = [host](CDravelDoc& doc, int) {
        CDlgStaffViewAttr dialog(doc.engine(), host.help(), host.drumTables, nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
    services.dialogs[StructureDialog::ConnectStaves] = [host](CDravelDoc& doc, int) {
        // The dialog changes the staves while it is still open, so it needs these two callbacks to
        // reindent and repaint the score at once. The result code therefore does not tell whether
        // a connection was changed.
        ConnectHost connect;
        connect.reindent = [&doc] { doc.IndentForStaffNames(); };
        connect.repaint = [&doc] { doc.UpdateScoreView(true); };
        CDlgConnectStaves dialog(doc.engine(), host.help(), connect, nullptr);
        return dialog.exec() == QDialog::Accepted ? 1 : 2;
    };
}

}  // namespace partivona
