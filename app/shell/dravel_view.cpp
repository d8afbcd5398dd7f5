#include "app/shell/dravel_view.h"

#include <memory>

#include <QPainter>

#include "app/shell/app_context.h"
#include "app/shell/doc_services.h"
#include "app/shell/dravel_doc.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_page.h"
#include "engine/render/score_view.h"
#include "platform/gdi/qt_device.h"

namespace partivona {
namespace {

constexpr int kDeskMargin = 10;   // pixels of desk around the page
constexpr int kShadow = 4;        // the page's shadow, right and below
const QColor kDeskColour(0x80, 0x80, 0x80);

}  // namespace

CDravelView::CDravelView(CDravelDoc* doc, QWidget* parent) : QWidget(parent), doc_(doc) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    if (doc_) doc_->AddView(this);
    if (const auto& make = docServices().makeEditController) edit_ = make(*this);
}

CDravelView::~CDravelView() {
    if (doc_) doc_->RemoveView(this);
    if (appContext().pCurScoreView == this) appContext().pCurScoreView = nullptr;
}

void CDravelView::IdleRepaint() {
    if (pageStale_) update();
}

void CDravelView::SetReady(bool ready) {
    ready_ = ready;
    InvalidateAll();
}

QPoint CDravelView::pageOrigin() const {
    const int pageWidth = page_.isNull() ? 0 : page_.width();
    return {std::max(kDeskMargin, (width() - pageWidth) / 2), kDeskMargin};
}

CRect CDravelView::DocToClientRect(const CRect& rect) const {
    const QPoint origin = pageOrigin();
    CRect client = rect;
    client.OffsetRect(origin.x(), origin.y());
    return client;
}

void CDravelView::InvalidateAll() {
    ++repaintRequests_;
    pageStale_ = true;
    update();
}

void CDravelView::InvalidateClientRect(const CRect& rect) {
    ++repaintRequests_;
    pageStale_ = true;
    update(QRect(rect.left, rect.top, rect.Width(), rect.Height()));
}

void CDravelView::renderPage() {
    pageStale_ = false;
    page_ = QImage();
    platform::gdi::QtFontEngine* fonts = appContext().fonts;
    if (!doc_ || !fonts) return;
    CKvDoc& engine = doc_->engine();
    if (!ready_ || !doc_->fileBlocks().scoreReady || engine.GetPageNum() <= 0) return;
    const short pageIndex = std::clamp<short>(engine.m_nCurPage, 0, static_cast<short>(engine.GetPageNum() - 1));
    CKvPage* page = engine.GetPage(pageIndex);
    const CKvFileInfo& info = *engine.m_pFileInfo;
    const int width = info.leftMargin_ + info.usableWidth_ + info.rightMargin_;
    const int height = info.topMargin_ + info.usableHeight_ + info.bottomMargin_;
    if (!page || width <= 0 || height <= 0 ||
        std::int64_t{width} * height > platform::gdi::GdiBitmap::kMaxPixels)
        return;
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(width, height, false);
    bitmap->fill(RGB(255, 255, 255));
    auto dc = platform::gdi::makeImageDC(*fonts, bitmap);
    CScoreView& renderer = doc_->renderer();
    if (renderer.KvOpen(dc.get(), &engine, 0, 0) != 1) return;
    renderer.KvSetExpandTimes(100, 100);
    renderer.KvSetOrgXY(0, 0);
    renderer.KvDrawPage(*page, CRect(0, 0, width, height), pageIndex);
    renderer.KvClose();
    page_ = platform::gdi::imageOf(*bitmap).copy();
}

void CDravelView::paintEvent(QPaintEvent*) {
    if (pageStale_) renderPage();
    QPainter painter(this);
    painter.fillRect(rect(), kDeskColour);
    if (page_.isNull()) return;
    const int x = pageOrigin().x();
    const int y = pageOrigin().y();
    painter.fillRect(x + kShadow, y + kShadow, page_.width(), page_.height(), Qt::black);
    painter.drawImage(x, y, page_);
    painter.setPen(Qt::black);
    painter.drawRect(x - 1, y - 1, page_.width() + 1, page_.height() + 1);
}

}  // namespace partivona
