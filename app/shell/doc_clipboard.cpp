// The clipboard of the score selection: the engine's copy bytes under the program's own data type.
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "app/shell/doc_services.h"
#include "app/shell/dravel_doc.h"
#include "app/shell/engine_seams.h"
#include "engine/editing/drum_table.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_ctrl_tool.h"

namespace partivona {
namespace {

// The clipboard format "Partivona Data1" as a data type.
const QString kScoreDataType = QStringLiteral("application/x-partivona-data1");

// Gives null when there is no application object or only a QCoreApplication, because the clipboard
// exists only with a QGuiApplication; callers test for it.
QClipboard* clipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

}  // namespace

bool CDravelDoc::ClipboardHasScoreData() {
    const QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    return data && data->hasFormat(kScoreDataType);
}

// Returns 1 once the clipboard holds the bytes. Without a clipboard, or when the engine answers
// -1, it returns 0 before setMimeData, so the previous clipboard contents stay.
int CDravelDoc::CopyToClipboard() {
    QClipboard* board = clipboard();
    if (!board) return 0;
    std::vector<std::uint8_t> bytes;
    if (engineOps().CopyDataToMem(*engine_, bytes, engine_->m_CtrlTool.currentVoice_, 0) == -1) return 0;
    auto* data = new QMimeData;
    // The QByteArray copies the bytes, so the local vector may go at return.
    data->setData(kScoreDataType, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    // The clipboard takes ownership of data; it must not be deleted here.
    board->setMimeData(data);
    return 1;
}

int CDravelDoc::PasteFromClipboard() {
    const QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    if (!data || !data->hasFormat(kScoreDataType)) return 0;
    // This local array must outlive view, which only points into it.
    const QByteArray bytes = data->data(kScoreDataType);
    SetNoteTailTieUpDown(engine_->m_CtrlTool.stemDirections_);
    const std::span<const std::uint8_t> view(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                             static_cast<std::size_t>(bytes.size()));
    // Any negative result counts as failure; 0 is still a successful paste.
    if (engineOps().PastMemoryTo(*engine_, view, engine_->m_CtrlTool.currentVoice_, CKvCtrlTool::m_fIsAutoPos,
                                 CKvCtrlTool::m_fIsAutoBeam) < 0)
        return 0;
    return 1;
}

}  // namespace partivona
