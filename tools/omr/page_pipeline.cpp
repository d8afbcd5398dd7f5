#include "tools/omr/page_pipeline.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <QImage>
#include <QPainter>

#include "engine/editing/kv_doc.h"
#include "engine/harmony/chord_root_bass.h"
#include "engine/harmony/chord_symbol.h"
#include "engine/model/engine_context.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/note_time.h"
#include "engine/model/text_records.h"
#include "engine/render/score_view.h"
#include "platform/gdi/qt_device.h"
#include "platform/gdi/qt_font_engine.h"
#include "platform/gdi/recording_device.h"
#include "platform/image/image_file_types.h"
#include "platform/image/qt_image_file.h"
#include "recognition/frame/recognition_context.h"
#include "recognition/page/page_image.h"

namespace partivona::tools {

namespace {

bool timed(const CKvMsg& m) { return m.m_nKind == MsgKind::Note || m.m_nKind == MsgKind::Rest || m.m_nKind == MsgKind::Chord; }

// Calls `f` with each symbol of the measure, the members of its beams in place of the beams.
template <typename F>
void forEachSymbol(CKvMeas& meas, const F& f) {
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* m = meas.GetMsg(i);
        if (!m) continue;
        if (m->m_nKind != MsgKind::Beam) {
            f(*m);
            continue;
        }
        for (short j = 0; j < m->GetMsgNum(); ++j)
            if (const CKvMsg* member = m->GetMsg(j)) f(*member);
    }
}

constexpr int kDeskMargin = 120;  // pixels of grey desk around the drawn paper
constexpr int kSlack = 1;         // pixels a box may pass the paper or another box before it counts

CSize paperSize(const CKvDoc& doc) {
    const CKvFileInfo& info = *doc.m_pFileInfo;
    return CSize(info.leftMargin_ + info.usableWidth_ + info.rightMargin_,
                 info.topMargin_ + info.usableHeight_ + info.bottomMargin_);
}

// Draws the page onto dc at 100 %, the paper's top left corner at the device's origin.
bool drawPage(CKvDoc& doc, int page, CDC& dc) {
    const CSize paper = paperSize(doc);
    CScoreView& view = *doc.m_ScoreView;
    if (view.KvOpen(&dc, &doc, 0, 0) != 1) return false;
    view.KvSetExpandTimes(100, 100);
    view.KvSetOrgXY(0, 0);
    view.KvDrawPage(*doc.GetPage(static_cast<short>(page)), CRect(0, 0, paper.cx, paper.cy), 0);
    view.KvClose();
    return true;
}

RECT boxOf(const platform::gdi::RecordedCall& call) {
    using namespace platform::gdi;
    if (call.kind == RecordedCall::Kind::Text) {
        const TextRun& t = call.text;
        const LONG top = t.origin.y - t.ascent;
        return RECT{t.origin.x, top, t.origin.x + t.extent.cx, top + t.extent.cy};
    }
    if (call.kind == RecordedCall::Kind::Blt) return call.dest;
    RECT box{0, 0, 0, 0};
    bool any = false;
    const auto add = [&](POINT p) {
        if (!any) box = RECT{p.x, p.y, p.x, p.y};
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
        any = true;
    };
    const auto addRect = [&](const RECT& r) {
        add(POINT{r.left, r.top});
        add(POINT{r.right, r.bottom});
    };
    std::visit(
        [&](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, PolylineShape> || std::is_same_v<S, PolygonShape>) {
                for (const POINT& p : s.points) add(p);
            } else if constexpr (std::is_same_v<S, PathShape>) {
                for (const PathFigure& f : s.figures) {
                    add(f.start);
                    for (const PathSegment& g : f.segments) add(g.to);
                }
            } else {
                addRect(s.rect);
            }
        },
        call.shape);
    return box;
}

bool dottedArc(const platform::gdi::RecordedCall& call) {
    using namespace platform::gdi;
    return call.kind == RecordedCall::Kind::Shape && std::holds_alternative<ArcShape>(call.shape) &&
           call.paint.pen.style != PS_SOLID && call.paint.pen.style != PS_NULL &&
           call.paint.pen.style != PS_INSIDEFRAME;
}

bool overlaps(const RECT& a, const RECT& b) {
    return std::min(a.right, b.right) - std::max(a.left, b.left) > kSlack &&
           std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > kSlack;
}

// Lyric syllables and curves under a symbol, with the boxes the syllables were last drawn in.
void collect(CKvMsg& m, std::vector<RECT>& lyrics, int& curves) {
    if (m.m_nKind == MsgKind::Text && quorbel::readLyricRecord(std::as_const(m).head())) {
        const auto word = [](std::uint16_t w) { return static_cast<LONG>(static_cast<std::int16_t>(w)); };
        const LONG x = m.m_nX2, y = m.m_nY2;
        lyrics.push_back(RECT{x + word(m.m_wLayoutD), y + word(m.m_wLayoutA), x + word(m.m_wLayoutC),
                              y + word(m.m_wLayoutB)});
    } else if (m.m_nKind == MsgKind::Tie || m.m_nKind == MsgKind::Slur || m.m_nKind == MsgKind::FreeSlur) {
        ++curves;
    }
    for (short k = 0; k < m.GetMsgNum(); ++k)
        if (CKvMsg* child = m.GetMsg(k)) collect(*child, lyrics, curves);
}

}  // namespace

std::string ChordSymbolText(const CChordSymbol& chord) {
    const CChordRtBsInfoProc names;
    const std::string stored = chord.m_Surfix.GetRealName();
    std::string text = names.GetRootName(chord.m_nRootNo);
    if (stored != "(major)")
        for (const char c : stored)
            if (c != '~') text += c;
    if (chord.m_nBassNo > 0) text += "/" + names.GetBaseName(chord.m_nBassNo);
    return text;
}

bool IsWholeMeasureRest(CKvMeas& meas, const CKvMsg& rest) {
    constexpr std::uint16_t kWhole = 1;  // note value code of a whole
    if (rest.m_nKind != MsgKind::Rest || rest.m_wType != kWhole) return false;
    const auto ofVoice = [&](const CKvMsg& m) { return timed(m) && m.m_nVoice == rest.m_nVoice; };
    int count = 0;
    for (short i = 0; i < meas.GetMsgNum(); ++i) {
        CKvMsg* m = meas.GetMsg(i);
        if (!m) continue;
        if (m->m_nKind == MsgKind::Beam) {
            for (short j = 0; j < m->GetMsgNum(); ++j)
                if (const CKvMsg* member = m->GetMsg(j); member && ofVoice(*member)) ++count;
        } else if (ofVoice(*m)) {
            ++count;
        }
    }
    return count == 1;
}

std::vector<OctaveSpan> OctaveSpans(CKvDoc& doc, CKvStaff& staff, const CKvBlock& block) {
    std::vector<OctaveSpan> spans;
    for (int k = 0; k < block.m_nMeasNum; ++k) {
        const long index = block.m_nFirstMeas + k;
        CKvMeas* meas = staff.GetMeas(index);
        for (short i = 0; meas && i < meas->GetMsgNum(); ++i) {
            CKvMsg* line = meas->GetMsg(i);
            if (!line || line->m_nKind != MsgKind::OctaveLine) continue;
            OctaveSpan span{index, index, meas->MeasXToAbsX(line->m_nX, line->m_nKind), 0,
                            line->m_wType == 1 ? 12 : -12};
            short endX = 0;
            const long end = doc.GetMeasActedBy8va(line, endX);
            if (CKvMeas* last = end >= 0 ? staff.GetMeas(end) : nullptr) {
                span.lastMeasure = end;
                span.lastX = last->MeasXToAbsX(endX, 0);
            } else {
                span.lastX = span.firstX + static_cast<std::uint16_t>(line->m_nX2);
            }
            spans.push_back(span);
        }
    }
    return spans;
}

int OctaveShift(const std::vector<OctaveSpan>& spans, long measure, CKvMeas& meas, const CKvMsg& timing) {
    const int x = meas.MeasXToAbsX(timing.m_nX, timing.m_nKind);
    for (const OctaveSpan& s : spans) {
        const bool afterStart = measure > s.firstMeasure || (measure == s.firstMeasure && x >= s.firstX);
        const bool beforeEnd = measure < s.lastMeasure || (measure == s.lastMeasure && x <= s.lastX);
        if (afterStart && beforeEnd) return s.shift;
    }
    return 0;
}

long GraceOnset(CKvMeas& meas, const CKvMsg& grace) {
    const CKvMsg* next = nullptr;
    const auto consider = [&](const CKvMsg& m) {
        if (!timed(m) || (m.m_wFlags & MsgFlag::Grace) || m.m_nVoice != grace.m_nVoice || m.m_nX <= grace.m_nX) return;
        if (!next || m.m_nX < next->m_nX) next = &m;
    };
    forEachSymbol(meas, consider);
    return next ? next->m_wStartTime : grace.m_wStartTime;
}

std::map<const CKvMsg*, TickFraction> MeasureOnsets(CKvMeas& meas) {
    std::map<const CKvMsg*, TickFraction> out;
    // The measure's timed symbols by voice, beam members listed.
    std::map<int, std::vector<const CKvMsg*>> voices;
    const auto consider = [&](const CKvMsg& m) {
        if (timed(m) && !(m.m_wFlags & MsgFlag::Grace)) voices[m.m_nVoice].push_back(&m);
    };
    forEachSymbol(meas, consider);
    const long quarter = meas.m_pSystem ? static_cast<long>(meas.m_pSystem->m_nTimeBase) : 240;
    for (auto& [voice, symbols] : voices) {
        std::stable_sort(symbols.begin(), symbols.end(), [](const CKvMsg* a, const CKvMsg* b) {
            return a->m_wStartTime != b->m_wStartTime ? a->m_wStartTime < b->m_wStartTime : a->m_nX < b->m_nX;
        });
        // The open group: its first start time, its count, and the time its members so far take, in parts of a
        // tick (count parts to the tick); a group closes where that time comes to whole ticks.
        bool open = false;
        long first = 0, count = 0, span = 0, taken = 0;
        for (const CKvMsg* m : symbols) {
            out[m] = {m->m_wStartTime, 1};
            const long n = m->tupletCount(), s = m->tupletSpan();
            if (n == 0 || s == 0) {
                open = false;
                continue;
            }
            if (!open || n != count || s != span) {
                open = true;
                first = m->m_wStartTime;
                count = n;
                span = s;
                taken = 0;
            }
            const long parts = first * count + taken;
            // Only a start the score rounded (within a tick of the exact one) is given exactly.
            if (parts % count != 0 && std::abs(parts - static_cast<long>(m->m_wStartTime) * count) <= count)
                out[m] = {parts, count};
            long value = static_cast<long>(quorbel::baseDuration(m->m_wType, static_cast<std::uint32_t>(quarter)));
            if (m->m_byDots == 1)
                value += value / 2;
            else if (m->m_byDots == 2)
                value += value / 2 + value / 4;
            taken += value * span;
            if (taken % count == 0) open = false;
        }
    }
    return out;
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
    // As the Recognition Wizard reads a page: the image kit's reader by the file's extension, transparency
    // flattened onto white.
    std::string extension = platform::image::GetPathExtension(platform::image::FileNameOfPath(path));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::optional<platform::image::LoadedImage> loaded =
        platform::image::LoadImageFileKeepingGrey(path, platform::image::ImageTypeFromExtension(extension), 0);
    if (!loaded || (loaded->image.empty() && loaded->grey.empty())) return false;
    platform::image::flattenOntoWhite(loaded->image);
    out.image = std::move(loaded->image);
    out.bitsPerPixel = loaded->bitsPerPixel;
    out.grey = std::move(loaded->grey);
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
    const CSize paper = paperSize(doc);
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(paper.cx, paper.cy, false);
    bitmap->fill(RGB(255, 255, 255));
    auto dc = platform::gdi::makeImageDC(fonts, bitmap);
    if (!drawPage(doc, page, *dc)) return false;
    return platform::gdi::imageOf(*bitmap).save(QString::fromStdString(path));
}

bool RenderBesidePng(platform::gdi::QtFontEngine& fonts, CKvDoc& doc, int page, const std::string& imagePath,
                     const std::string& path) {
    if (page < 0 || page >= doc.GetPageNum()) return false;
    const QImage image(QString::fromStdString(imagePath));
    if (image.isNull()) return false;
    const CSize paper = paperSize(doc);
    const int deskWidth = static_cast<int>(paper.cx) + 2 * kDeskMargin;
    const int deskHeight = static_cast<int>(paper.cy) + 2 * kDeskMargin;
    auto bitmap = std::make_shared<platform::gdi::GdiBitmap>(deskWidth, deskHeight, false);
    bitmap->fill(RGB(160, 160, 160));
    auto dc = platform::gdi::makeImageDC(fonts, bitmap);
    dc->SetViewportOrg(kDeskMargin, kDeskMargin);
    if (!drawPage(doc, page, *dc)) return false;
    const QImage drawn = platform::gdi::imageOf(*bitmap);
    const QImage scaled = image.scaledToHeight(static_cast<int>(paper.cy), Qt::SmoothTransformation);
    QImage out(scaled.width() + 2 * kDeskMargin + drawn.width(), deskHeight, QImage::Format_RGB32);
    out.fill(QColor(160, 160, 160));
    QPainter painter(&out);
    painter.drawImage(kDeskMargin, kDeskMargin, scaled);
    painter.drawImage(scaled.width() + 2 * kDeskMargin, 0, drawn);
    painter.end();
    return out.save(QString::fromStdString(path));
}

DrawnPageCheck CheckDrawnPage(platform::gdi::QtFontEngine& fonts, CKvDoc& doc, int page) {
    DrawnPageCheck check;
    if (page < 0 || page >= doc.GetPageNum()) return check;
    auto log = std::make_shared<platform::gdi::CallLog>();
    auto dc = platform::gdi::makeRecordingDC(fonts, log);
    if (!drawPage(doc, page, *dc)) return check;
    const CSize paper = paperSize(doc);
    int dottedArcs = 0;
    for (const platform::gdi::RecordedCall& call : *log) {
        // The paper's own fill is no symbol.
        if (call.kind == platform::gdi::RecordedCall::Kind::Shape &&
            std::holds_alternative<platform::gdi::FillRectShape>(call.shape))
            continue;
        ++check.drawn;
        const RECT box = boxOf(call);
        if (box.left < -kSlack || box.top < -kSlack || box.right > paper.cx + kSlack || box.bottom > paper.cy + kSlack)
            ++check.offPaper;
        if (dottedArc(call)) ++dottedArcs;
    }
    // A dotted curve is drawn in one pass of two quarter arcs.
    check.dottedCurves = (dottedArcs + 1) / 2;
    std::vector<RECT> lyrics;
    CKvPage& p = *doc.GetPage(static_cast<short>(page));
    for (short b = 0; b < p.GetBlockNum(); ++b) {
        CKvBlock& block = *p.GetBlock(b);
        for (short r = 0; r < block.GetStaffNum(); ++r) {
            CKvStaff* staff = block.GetStaff(r);
            for (int k = 0; staff && k < block.m_nMeasNum; ++k) {
                CKvMeas* meas = staff->GetMeas(block.m_nFirstMeas + k);
                for (short i = 0; meas && i < meas->GetMsgNum(); ++i)
                    if (CKvMsg* m = meas->GetMsg(i)) collect(*m, lyrics, check.curves);
            }
        }
    }
    check.lyrics = static_cast<int>(lyrics.size());
    for (std::size_t i = 0; i < lyrics.size(); ++i)
        for (std::size_t j = i + 1; j < lyrics.size(); ++j)
            if (overlaps(lyrics[i], lyrics[j])) ++check.lyricOverlaps;
    return check;
}

DrawnPictures DrawPictures(platform::gdi::QtFontEngine& fonts, CKvDoc& doc, int page, int lineWidth) {
    DrawnPictures out;
    if (page < 0 || page >= doc.GetPageNum()) return out;
    auto log = std::make_shared<platform::gdi::CallLog>();
    auto dc = platform::gdi::makeRecordingDC(fonts, log);
    if (!drawPage(doc, page, *dc)) return out;
    for (const platform::gdi::RecordedCall& call : *log) {
        if (call.device != 0) continue;
        const RECT box = boxOf(call);
        if (call.kind == platform::gdi::RecordedCall::Kind::Blt && call.stretched) out.pictures.push_back(box);
        if (call.kind == platform::gdi::RecordedCall::Kind::Shape &&
            !std::holds_alternative<platform::gdi::FillRectShape>(call.shape) && box.bottom - box.top <= 1 &&
            box.right - box.left >= lineWidth)
            out.lines.push_back(static_cast<int>(box.top));
    }
    std::sort(out.lines.begin(), out.lines.end());
    out.lines.erase(std::unique(out.lines.begin(), out.lines.end()), out.lines.end());
    return out;
}

}  // namespace partivona::tools
