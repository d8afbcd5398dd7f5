// Head bytes of text symbols come from score files: rich-text item streams, lyric records, staff-name
// records and metronome style records. Any head must convert, read and draw without reading past its
// bytes, and any text must convert to a chord name. Input: one selector byte (kind, writing direction,
// frame style, version and value codes), then the head.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/editing/kv_doc.h"
#include "engine/model/engine_context.h"
#include "engine/model/font_datas.h"
#include "engine/model/kv_msg_classes.h"
#include "engine/model/kv_staff.h"
#include "engine/model/text_records.h"
#include "platform/gdi/recording_device.h"

// Passes one head first to the free readers and converters, then to text, lyric, staff-name and
// metronome messages drawn on one recording device with one document's tools and fonts. The
// selector's bits are reused by each message, so one byte sets several properties at once.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t selector = data[0];
    const std::span<const std::uint8_t> head(data + 1, size - 1);
    // SetHead takes its length as a short, so 32767 bytes is the limit; 32768 would turn into
    // -32768 in the cast below.
    if (head.size() > 32767) return 0;
    const auto headSize = static_cast<short>(head.size());

    // Each reader gets the same bytes whatever record they resemble, and the results are dropped
    // because only the reading matters here.
    quorbel::convertOldTextHead(head);
    quorbel::convertOldLyricHead(head);
    quorbel::readLyricRecord(head);
    quorbel::readStaffNameRecord(head);
    std::string info;
    quorbel::readTextInfo(head, info);

    CKvDoc doc;
    doc.m_FontDatas.GetFontNumber("Liberation Sans");
    doc.m_FontDatas.GetFontNumber("system");
    platform::gdi::FixedFontEngine fonts({"Liberation Sans", "TessarinC"});
    auto log = std::make_shared<platform::gdi::CallLog>();
    std::unique_ptr<CDC> dc = platform::gdi::makeRecordingDC(fonts, log, platform::gdi::RecordingCaps{});
    CRect rect(10, 10, 200, 120);

    CKvTextMsg text;
    text.m_nKind = (selector & 1) ? MsgKind::MultiLineText : MsgKind::RichText2;
    text.m_dwLinkID = (selector & 2) ? 1 : 0;
    text.m_wStyle = static_cast<std::uint16_t>(((selector & 4) ? 0x0101 : 0x0001));
    text.m_bSelected = (selector & 8) ? 1 : 0;
    text.SetHead(headSize, head.data());
    text.GetTextInfo(info);
    text.GetUnicodeTextInfo();
    text.DrawMsg(dc.get(), &rect, &doc.m_CtrlTool, &doc.m_FontDatas, 100, 3, 0, selector & 16);
    // Drawing before and after the conversion runs the same message through DrawMsg in both
    // states.
    doc.ConvertTextMsg(&text);
    text.DrawMsg(dc.get(), &rect, &doc.m_CtrlTool, &doc.m_FontDatas, 100, 3, 0, 0);

    CKvLyricMsg lyric;
    lyric.m_nKind = MsgKind::Text;
    lyric.SetHead(headSize, head.data());
    lyric.DrawMsg(dc.get(), &rect, &doc.m_CtrlTool, &doc.m_FontDatas, 100, 0);

    CKvStaffNameMsg name;
    name.m_nKind = MsgKind::StaffName;
    name.SetHead(headSize, head.data());
    name.DrawMsg(dc.get(), &rect, &doc.m_CtrlTool, &doc.m_FontDatas, 100, selector & 1);

    CKvMetronomMsg mark;
    mark.m_nKind = MsgKind::Metronome;
    mark.m_wFlags = (selector & 32) ? 1 : 0;
    // The fields overlap on purpose of coverage: selector 0x65 gives style 5, type 6, accidental
    // 1, dots 1, flag 1 and state 64.
    mark.m_wStyle = static_cast<std::uint16_t>(selector & 0x0F);
    mark.m_wType = static_cast<std::uint16_t>(selector >> 4);
    mark.m_byAccidental = selector & 3;
    mark.m_byDots = (selector >> 2) & 3;
    mark.m_byState = selector & 64;
    mark.m_dwLinkID = selector * 1000u;
    mark.SetHead(headSize, head.data());
    // The zoom argument runs from 25 to 790 (25 + 255 * 3), well inside a short.
    mark.DrawMsg(dc.get(), &rect, &doc.m_CtrlTool, &doc.m_FontDatas, static_cast<short>(25 + selector * 3), 0, 0);

    CKvDynamicMsg dynamic;
    dynamic.m_wType = selector;
    dynamic.DrawMsg(dc.get(), 10, 10);

    CKvMsg chord;
    // The explicit length keeps zero bytes inside the text and needs no terminator after the head.
    chord.TextToKvMsg(std::string(reinterpret_cast<const char*>(head.data()), head.size()));
    // The fuzzer calls this function repeatedly in one process, so engine state must not carry
    // over to the next input.
    quorbel::resetEngineContext();
    return 0;
}
