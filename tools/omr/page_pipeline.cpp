#include "tools/omr/page_pipeline.h"

#include <cstdio>
#include <memory>

#include <QImage>

#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/render/score_view.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/page/page_image.h"

namespace partivona::tools {

namespace {

bool timed(const CKvMsg& m) { return m.m_nKind == MsgKind::Note || m.m_nKind == MsgKind::Rest || m.m_nKind == MsgKind::Chord; }

}  // namespace

bool IsWholeMeasureRest(CKvMeas& meas, const CKvMsg& rest) {
    constexpr std::uint16_t kWhole = 1;  // note value code of a whole
    if (rest.m_nKind != MsgKind::Rest || rest.m_wType != kWhole) return false;
    int count = 0;
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* m = meas.GetMsg(i);
        if (!m) continue;
        if (m->m_nKind == MsgKind::Beam) {
            for (short j = 0; j < m->GetMsgNum(); ++j)
                if (const CKvMsg* member = m->GetMsg(j); member && timed(*member)) ++count;
        } else if (timed(*m)) {
            ++count;
        }
    }
    return count == 1;
}

void InstallRenderServices(platform::gdi::QtFontEngine& fonts, bool verbose) {
    auto& services = quorbel::renderServices();
    services.fontEngine = &fonts;
    services.fontFolder = std::string(PARTIVONA_SOURCE_DIR) + "/resources/fonts";
    if (verbose)
        services.debugLog = [](std::string_view m) { std::printf("debug: %.*s\n", static_cast<int>(m.size()), m.data()); };
    else
        services.debugLog = nullptr;
    quorbel::engineContext().makeScreenDC = [&fonts] { return platform::gdi::makeScreenDC(fonts, 1920, 1080); };
}

bool ReadRecognitionImage(const std::string& path, RecognitionImage& out) {
    QImage image(QString::fromStdString(path));
    if (image.isNull()) return false;
    out.bitsPerPixel = image.depth() == 1 ? 1 : image.depth();
    image = image.convertToFormat(QImage::Format_ARGB32);
    out.image = platform::image::makeImage(image.width(), image.height());
    if (out.image.empty()) return false;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::copy(row, row + image.width(), out.image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * image.width());
    }
    return true;
}

bool LoadPreparedPage(const std::string& path, recognition::RecognitionContext& ctx, std::unique_ptr<PreparedImage>& prepared,
                      const PreparationOptions& options) {
    RecognitionImage image;
    if (!ReadRecognitionImage(path, image)) return false;
    prepared = PrepareRecognitionImage(image, options);
    if (!prepared) return false;
    ctx.RecognitionSourceImage = &prepared->source;
    return recognition::ReadPageImage(ctx) == nullptr;
}

int RecognizeAndBuild(FrontendState& state, const RecognitionImage& image, const PreparationOptions& options) {
    if (!state.CurrentRecognitionResult) state.CurrentRecognitionResult = std::make_unique<RecognitionResult>();
    std::unique_ptr<PreparedImage> prepared = PrepareRecognitionImage(image, options);
    if (!prepared) return 0;
    const std::int32_t scale = prepared->scale;
    state.setInputImage(std::move(prepared));
    state.engine.RecognitionStopFlag = 0;
    const int result = recognition::RecognizeImage(state.engine, state.recognitionStages());
    if (result == 1) AddRecognizedPage(state, scale);
    recognition::ResetRecognizer(state.engine, state.recognitionStages());
    return result;
}

bool RenderPagePng(platform::gdi::QtFontEngine& fonts, CKvDoc& doc, int page, const std::string& path) {
    if (page < 0 || page >= doc.GetPageNum()) return false;
    const CKvFileInfo& info = *doc.m_pFileInfo;
    const CSize paper(info.leftMargin_ + info.usableWidth_ + info.rightMargin_,
                      info.topMargin_ + info.usableHeight_ + info.bottomMargin_);
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(paper.cx, paper.cy, false);
    bitmap->fill(RGB(255, 255, 255));
    auto dc = platform::gdi::makeImageDC(fonts, bitmap);
    CScoreView& view = *doc.m_ScoreView;
    if (view.KvOpen(dc.get(), &doc, 0, 0) != 1) return false;
    view.KvSetExpandTimes(100, 100);
    view.KvSetOrgXY(0, 0);
    view.KvDrawPage(*doc.GetPage(static_cast<short>(page)), CRect(0, 0, paper.cx, paper.cy), 0);
    view.KvClose();
    return platform::gdi::imageOf(*bitmap).save(QString::fromStdString(path));
}

}  // namespace partivona::tools
