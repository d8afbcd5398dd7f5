// Construction, the page list, clearing and destruction of the engine document.
#include "engine/editing/kv_doc.h"

#include <new>

#include "engine/model/engine_error.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_page_links.h"
#include "engine/model/kv_system.h"
#include "engine/model/picture_msg.h"
#include "engine/model/text_helpers_dc.h"
#include "engine/render/score_view.h"
#include "platform/core/rounding.h"

namespace {

// Builds a document that is usable before any score is loaded, and takes it apart again in an
// order that keeps symbols, systems and undo copies from outliving what they depend on. The
// constructor derives staff height, line spacing and page geometry from the options, then creates
// the page and selection lists. Initialize empties the same object for the next score, while the
// destructor also frees the lists, the lock and the file info. Pages enter through AddPage, which
// links them to the document and reports them to the undo history.
constexpr int kStaffHeightStep = 8;  // the staff height is a multiple of 8 logical units
constexpr int kSizeSpaces = 4;       // line spacing = staff height / 4
constexpr std::int16_t kFirstBlockTopOption = 200;  // the program's first and second layout values
constexpr std::int16_t kSecondLengthOption = 100;

}  // namespace

CKvDoc::CKvDoc()
    : m_pFileInfo(new CKvFileInfo),
      m_ScoreView(std::make_unique<CScoreView>()),
      m_pLock(std::make_unique<std::recursive_mutex>()) {
    m_pFileInfo->doc_ = this;

    // Decision: a document starts with the default score font size and the sizes it gives at the options'
    // resolution, and with the page geometry of the options' paper; the program sets both again before
    // it shows the score.
    m_nScoreFontSize = quorbel::kDefaultScoreFontSize;
    const int resolution = static_cast<int>(m_CtrlTool.resolutionY_);
    // Adding half a step before the division rounds to the nearest multiple of 8. A converted size
    // of 27 gives (27 + 4) / 8 * 8 = 24, hence a line spacing of 6 and an m_nStaffHeight78 of 28 *
    // 24 / 32 = 21; a size of 28 already gives 32.
    int height = (MulDiv(m_nScoreFontSize, resolution, kPointsPerInch) + kStaffHeightStep / 2) / kStaffHeightStep *
                 kStaffHeightStep;
    // A converted size of 3 or less rounds down to 0, which would make the line spacing and all
    // sizes derived from it 0.
    if (height <= 0) height = kStaffHeightStep;
    m_nStaffHeight = static_cast<std::uint16_t>(height);
    m_nLineSpace = static_cast<std::uint16_t>(height / kSizeSpaces);
    m_nStaffHeight78 = static_cast<std::uint16_t>(MulDiv(28, height, 32));
    // Until a renderer measures the glyphs every entry is one line spacing square.
    const auto space = static_cast<std::int32_t>(m_nLineSpace);
    m_arrSymbolSize.fill(CSize(space, space));
    const POINT paper{m_CtrlTool.paperWidth_, m_CtrlTool.paperHeight_};
    const RECT margins{m_CtrlTool.margins_[0], m_CtrlTool.margins_[1], m_CtrlTool.margins_[2], m_CtrlTool.margins_[3]};
    const POINT dpi{static_cast<std::int32_t>(m_CtrlTool.resolutionX_), static_cast<std::int32_t>(m_CtrlTool.resolutionY_)};
    m_pFileInfo->SetLogicPageInfo(paper, margins, kFirstBlockTopOption, kSecondLengthOption,
                                  static_cast<short>(2 * m_CtrlTool.proportions_[CKvCtrlTool::kBlockDistance]),
                                  static_cast<short>(2 * m_CtrlTool.proportions_[CKvCtrlTool::kStaffDistance]), dpi);

    m_pPageArray = new CBackupPtrArray<CKvPage>;
    m_pPageArray->m_pDoc = this;
    // The list keeps the address of this member, so the document must stay where it was
    // constructed; copying is deleted in the class.
    m_pPageArray->m_ppOwner = &m_pPageArray;
    m_pSelRectArray = new CBackupPtrArray<tagSELRECT>;
    m_pSelRectArray->m_pDoc = this;
    m_pSelRectArray->m_ppOwner = &m_pSelRectArray;

    constexpr short kSymbolObject = 1;
    for (CKvMsg* symbol : {&m_MsgHeadFoot63, &m_MsgHeadFoot64, &m_MsgText}) {
        symbol->Initialize(nullptr, kSymbolObject);
        symbol->SetPageMark(true);
    }
    m_MsgHeadFoot63.m_nKind = MsgKind::HeaderFooter63;
    m_MsgHeadFoot64.m_nKind = MsgKind::HeaderFooter64;
    m_MsgText.m_nKind = MsgKind::OldMultiLineText;
    // Takes the class-wide setting as it is now; a later change of the static value does not reach
    // this document.
    m_nRecordNoteKind = CKvCtrlTool::m_nRecordNoteKind;
}

CKvDoc::~CKvDoc() {
    // The history goes first: its copies still need the systems whose maps hold their symbols.
    m_bUndoOn = 0;
    ResetMultiBackList();
    // Ids waiting on the deleted list are still in the system's map, so they are taken out while
    // the system exists.
    if (CKvSystem* system = mainSystem()) {
        for (std::uint32_t id : m_arrDeleteMsg) system->RemoveMsgFromMap(id);
    }
    m_arrDeleteMsg.clear();
    m_nOpenDeleteStart = 0;
    m_arrSystem.clear();
    deletePages();
    m_dragSelection.clear();
    deleteSelRects();
    m_arrPrevSelRect.clear();
    delete m_pPageArray;
    m_pPageArray = nullptr;
    delete m_pSelRectArray;
    m_pSelRectArray = nullptr;
    // lock() dereferences this pointer, so nothing after this line may take the lock.
    m_pLock.reset();
    delete m_pFileInfo;
    m_pFileInfo = nullptr;
    delete m_pDocImage;
    m_pDocImage = nullptr;
}

void CKvDoc::deletePages() {
    if (!m_pPageArray) return;
    // The pages are freed one by one and the list is emptied right after, so that it holds no
    // freed pointer when it is itself deleted or filled again.
    for (CKvPage* page : m_pPageArray->items()) delete page;
    m_pPageArray->RemoveAll();
}

void CKvDoc::deleteSelRects() {
    if (!m_pSelRectArray) return;
    for (tagSELRECT* record : m_pSelRectArray->items()) delete record;
    m_pSelRectArray->RemoveAll();
}

// Leaves the page and selection lists allocated but empty, and keeps the sizes and page geometry,
// so the next score can be read into the same object.
void CKvDoc::Initialize() {
    ResetMultiBackList();
    const int undoOn = m_bUndoOn;
    // Recording is off while the content is removed, and the caller's setting is put back as the
    // last step.
    m_bUndoOn = 0;
    // The symbols waiting on the deleted-symbol list go with the system that holds them; the list is
    // emptied so that no id outlives its system.
    if (CKvSystem* system = mainSystem()) {
        for (std::uint32_t id : m_arrDeleteMsg) system->RemoveMsgFromMap(id);
    }
    m_arrDeleteMsg.clear();
    m_nOpenDeleteStart = 0;
    m_arrSystem.clear();
    // These pointed into the systems and pages being removed, so they are cleared before anything
    // can follow them.
    m_pCurSystem = nullptr;
    m_pCurPage = nullptr;
    m_pCurBlock = nullptr;
    m_pCurStaff = nullptr;
    m_pCurMeas = nullptr;
    if (m_pPageArray) {
        // A page is deleted only when the backup call answers 0; otherwise it is left alone here.
        for (CKvPage* page : m_pPageArray->items())
            if (!quorbel::pageDocBackupPage(this, page, false)) delete page;
        m_pPageArray->RemoveAll();
    }
    m_dragSelection.clear();
    deleteSelRects();
    // The next score brings its own fonts and picture.
    m_FontDatas.reset();
    delete m_pDocImage;
    m_pDocImage = nullptr;
    importedFromMidi_ = false;
    m_bUndoOn = undoOn;
}

CKvSystem* CKvDoc::mainSystem() const { return m_arrSystem.empty() ? nullptr : m_arrSystem.front().get(); }

// A negative index means the current system, or the first one when none is current. With two
// systems, index 2 gives null rather than an error.
CKvSystem* CKvDoc::systemAt(short nSystem) const {
    if (nSystem < 0) return m_pCurSystem ? m_pCurSystem : mainSystem();
    return nSystem < static_cast<short>(m_arrSystem.size()) ? m_arrSystem[static_cast<std::size_t>(nSystem)].get()
                                                            : nullptr;
}

short CKvDoc::GetPageNum() const { return m_pPageArray ? static_cast<short>(m_pPageArray->GetSize()) : 0; }

CKvPage* CKvDoc::GetPage(short i) const {
    if (i < 0) throw quorbel::InvalidArgument("CKvDoc::GetPage: negative index");
    return i < GetPageNum() ? m_pPageArray->GetAt(i) : nullptr;
}

int CKvDoc::AddPage(CKvPage* pPage) {
    if (!pPage || !m_pPageArray) return 0;
    pPage->m_pDoc = this;
    quorbel::pageDocBackupPage(this, pPage, true);
    try {
        m_pPageArray->Add(pPage);
    } catch (const std::bad_alloc&) {
        // The page is deleted when the list cannot grow, so after this 0 the caller must not use
        // or free it.
        ReportEngineError(kEngineErrorOutOfMemory);
        delete pPage;
        return 0;
    }
    m_bChanged = 1;
    return 1;
}

int CKvDoc::SetPage(int i, CKvPage* pPage) {
    if (i < 0) throw quorbel::InvalidArgument("CKvDoc::SetPage: negative index");
    if (i >= GetPageNum()) return 0;
    // Unlike AddPage, this does not set the page's m_pDoc, does not tell the undo history and does
    // not mark the document changed.
    m_pPageArray->SetAt(i, pPage);
    return 1;
}

CKvPage* CKvDoc::appendNewPage() {
    CKvPage* page = nullptr;
    try {
        page = new CKvPage;
    } catch (const std::bad_alloc&) {
        ReportEngineError(kEngineErrorOutOfMemory);
        return nullptr;
    }
    page->m_pDoc = this;
    page->Create(m_pFileInfo);
    // On a failed append AddPage has dealt with the page, so nothing is freed here.
    return AddPage(page) ? page : nullptr;
}

void CKvDoc::UpdateMeasXY(int nPage) {
    // An nPage beyond the last page matches no index and does nothing.
    for (short i = 0; i < GetPageNum(); ++i)
        if (nPage < 0 || nPage == i) GetPage(i)->UpdateMeasXY();
}

CSize& CKvDoc::SymbolSize(int index) {
    // The cast is valid because this overload runs only on a non-const document; it keeps the
    // range check in one place.
    return const_cast<CSize&>(static_cast<const CKvDoc&>(*this).SymbolSize(index));
}

const CSize& CKvDoc::SymbolSize(int index) const {
    if (index < 0 || index >= SymbolEntry::Count)
        throw quorbel::InvalidArgument("CKvDoc::SymbolSize: index out of range");
    return m_arrSymbolSize[static_cast<std::size_t>(index)];
}

int CKvDoc::GetHeadWidth(int nValue) const {
    constexpr int kDoubleWholePermille = 614;
    constexpr int kWholePermille = 412;
    constexpr int kFilledPermille = 300;
    const int permille = nValue == 0 ? kDoubleWholePermille : nValue == 1 ? kWholePermille : kFilledPermille;
    // MulDiv rounds to the nearest unit: a staff height of 32 gives 32 * 614 / 1000 = 20 for value
    // 0, 13 for value 1 and 10 for the others.
    return MulDiv(m_nStaffHeight, permille, 1000);
}

int CKvDoc::GetHeadWidth(const CKvMsg* pMsg) const {
    // A null pointer takes the same way as a symbol that is not a note and gets the line spacing.
    if (pMsg && pMsg->m_nKind == MsgKind::Note) return GetHeadWidth(static_cast<int>(pMsg->m_wType));
    return m_nLineSpace;
}
