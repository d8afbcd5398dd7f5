// Where two documents would save different bytes, by record and field: the options record, the page
// geometry, the document words, each staff, measure and symbol (recursively) and each page. Every record is
// written with its own id numbering, so that two documents whose ids differ but whose stream ids would
// agree compare equal. Used to find why a document and its reloaded copy save differently.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "engine/editing/kv_doc.h"
#include "engine/model/kv_block.h"
#include "engine/model/kv_file_info.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_page.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/memory_records.h"
#include "platform/core/byte_stream.h"

namespace scorediff {

// A field has a start but no length: it runs up to the start of the next entry, so a missing entry
// makes its bytes count towards the field before it.
struct Field {
    std::size_t at;
    const char* name;
};

// Options record fields (offsets of CKvCtrlTool::Write after its length word).
inline constexpr Field kOptionsFields[] = {
    {0, "fonts"},           {480, "voice colours"},  {516, "background"},     {520, "text"},
    {776, "values"},        {816, "palette"},        {880, "proportions"},    {932, "word 255"},
    {934, "filler"},        {936, "paper"},          {944, "margins"},        {960, "page values"},
    {968, "values"},        {976, "four values 2"},  {992, "word 4"},         {994, "stem directions"},
    {1002, "word 1002"},    {1004, "three values"},  {1016, "word 1016"},     {1020, "resolution"},
    {1028, "proportion 22"}, {1032, "font F2"},      {1092, "values"},        {1096, "four bytes"},
    {1100, "word 7"},       {1102, "velocity"},      {1104, "measure numbers"}, {1120, "rhythm shown"},
    {1121, "byte before dynamics"}, {1122, "dynamic velocities"}, {1130, "seven bytes 0-1"},
    {1132, "two bytes 0"},  {1133, "seven bytes 2-6"}, {1138, "two bytes 1"}, {1139, "tail"},
    {1146, "block A"},      {1310, "block B"},       {1387, "block C"},
};
// Symbol body (CKvMsg::WriteBody, full form) and the object part after it.
inline constexpr Field kSymbolFields[] = {
    {0, "kind"},       {1, "voice/state"},  {2, "size"},       {3, "mark 1"},        {4, "mark 2"},
    {5, "dots/accidental"}, {6, "style word"}, {8, "type word"}, {10, "flags"},     {12, "layout A"},
    {14, "layout D"},  {16, "layout B"},    {18, "layout C"},   {20, "start time"},  {22, "x"},
    {24, "y"},         {26, "x2"},          {28, "y2"},         {30, "reserved"},    {32, "stem"},
    {36, "id"},        {40, "colour"},      {44, "handle count"}, {46, "value word"}, {48, "head length"},
    {50, "record length"}, {52, "link word"}, {56, "head bytes and children"},
};
// Measure record: the object part (the link word holds the header width), then the measure's fields.
inline constexpr Field kMeasureTail[] = {
    {0, "time display"}, {1, "filler"},      {19, "beats text"},   {35, "unit text"},   {51, "ending text"},
    {67, "marker"},      {68, "left bar"},   {69, "right bar"},    {70, "clef"},        {71, "filler"},
    {72, "reserved 2"},  {73, "display flags"}, {74, "ending number"}, {75, "ending part"},
    {76, "ending option"}, {77, "reserved 4"}, {78, "reserved 5"},  {80, "reserved 6"},  {82, "tempo"},
    {84, "filler"},      {86, "beats"},      {88, "beat unit"},    {90, "key type"},    {92, "key count"},
    {94, "reserved 3"},
};
// The last entry of the measure table starts at 94 and is a two-byte word, which gives 96. A field
// added to the table's end has to raise this number too, because the tail is found by counting
// back from the end of the record.
inline constexpr std::size_t kMeasureTailBytes = 96;

// Scans the whole table and keeps the last entry that starts at or before the offset, so entries
// must ascend and the first must start at 0. In the measure table offset 20 gives "beats text +1",
// since that field starts at 19 and the next at 35.
template <std::size_t N>
std::string fieldName(const Field (&table)[N], std::size_t at) {
    const Field* found = &table[0];
    for (const Field& f : table)
        if (f.at <= at) found = &f;
    return std::string(found->name) + " +" + std::to_string(at - found->at);
}

// When one record is the beginning of the other, the result is the shorter length, and for equal
// records it is their common length. It may therefore lie past the end of either one, so callers
// test it against the size before they index.
inline std::size_t firstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    const auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<std::size_t>(std::distance(a.begin(), ia));
}

// The record of one object as the document stream would write it, with ids numbered from the object.
template <class Object>
std::vector<std::uint8_t> recordOf(Object& object, CKvSystem* system) {
    // A fresh numbering for each call makes the ids depend only on what this object writes, not on
    // what was written before it.
    quorbel::StreamIdNumbering ids;
    platform::ByteWriter out;
    // The numbering is a local, so the system may point at it only while the object is written;
    // the pointer is cleared again before the return. With a null system no numbering is
    // installed.
    if (system) system->streamIds_ = &ids;
    object.Write(out);
    // Works on bytes already in the writer, so it has to come after Write and before take empties
    // the writer.
    ids.patchLinks(out);
    if (system) system->streamIds_ = nullptr;
    return out.take();
}

// Compares the children of two holders pairwise by index and calls itself for symbols that hold
// symbols. The path in "where" grows at each level, as in "staff 0 measure 3 symbol 2 (kind 5)
// symbol 0 (kind 1)".
inline void compareSymbols(CKvObject& a, CKvObject& b, CKvSystem* sa, CKvSystem* sb, const std::string& where,
                           std::vector<std::string>& out) {
    // With unequal counts the indexes no longer pair the same symbols, so one line with both
    // counts replaces a list of misleading differences.
    if (a.GetMsgNum() != b.GetMsgNum()) {
        out.push_back(where + ": " + std::to_string(a.GetMsgNum()) + " symbols, then " + std::to_string(b.GetMsgNum()));
        return;
    }
    for (short i = 0; i < a.GetMsgNum(); ++i) {
        CKvMsg* ma = a.GetMsg(i);
        CKvMsg* mb = b.GetMsg(i);
        if (!ma || !mb) continue;
        const auto ra = recordOf(*ma, sa);
        const auto rb = recordOf(*mb, sb);
        // A symbol's record takes in its children, so equal bytes here settle the whole subtree
        // and no descent is needed.
        if (ra == rb) continue;
        const std::string here = where + " symbol " + std::to_string(i) + " (kind " + std::to_string(ma->m_nKind) + ")";
        const std::size_t at = firstDifference(ra, rb);
        // The first 56 bytes are the symbol's own fixed fields. A later difference may come from a
        // child, so it is named here only if the symbol has no children; otherwise the descent
        // below is left to find it.
        if (at < 56 || ma->GetMsgNum() == 0) {
            out.push_back(here + ": " + fieldName(kSymbolFields, at) + ": " +
                          (at < ra.size() ? std::to_string(ra[at]) : "end") + " -> " +
                          (at < rb.size() ? std::to_string(rb[at]) : "end"));
            // A symbol whose fixed part differs gets this one line, and its children are not
            // compared.
            if (at < 56) continue;
        }
        compareSymbols(*ma, *mb, sa, sb, here, out);
    }
}

// One line per differing record: where, which field, the first differing byte before and after.
inline std::vector<std::string> recordDifferences(CKvDoc& a, CKvDoc& b) {
    std::vector<std::string> out;
    // Shows the first differing byte of both records in decimal, with "end" for the record that
    // stops before that offset.
    const auto report = [&out](const std::string& where, const std::vector<std::uint8_t>& ra,
                               const std::vector<std::uint8_t>& rb, const std::string& field) {
        const std::size_t at = firstDifference(ra, rb);
        out.push_back(where + ": " + field + ": " + (at < ra.size() ? std::to_string(ra[at]) : "end") + " -> " +
                      (at < rb.size() ? std::to_string(rb[at]) : "end"));
    };
    {
        platform::ByteWriter wa, wb;
        a.m_CtrlTool.Write(wa);
        b.m_CtrlTool.Write(wb);
        const auto ra = wa.take(), rb = wb.take();
        // Every differing field, not only the first: the options hold unrelated values side by side.
        std::string last;
        // The options record opens with a two-byte length word that the table leaves out, so the
        // loop starts at 2 and subtracts 2: byte 522 is table offset 520, "text +0". Only the
        // length common to both records is compared.
        for (std::size_t i = 2; i < std::min(ra.size(), rb.size()); ++i) {
            if (ra[i] == rb[i]) continue;
            const std::string name = fieldName(kOptionsFields, i - 2);
            // Cuts off the " +offset" part, so neighbouring differing bytes of one field share a
            // name and only the first of them gives a line.
            const std::string field = name.substr(0, name.rfind(" +"));
            if (field == last) continue;
            last = field;
            out.push_back("options record: " + name + ": " + std::to_string(ra[i]) + " -> " + std::to_string(rb[i]));
        }
    }
    {
        platform::ByteWriter wa, wb;
        a.m_pFileInfo->Write(wa);
        b.m_pFileInfo->Write(wb);
        const auto ra = wa.take(), rb = wb.take();
        if (ra != rb) report("page geometry", ra, rb, "byte " + std::to_string(firstDifference(ra, rb)));
    }
    // These four values are compared as members, not through a written record, and share one line
    // that does not say which of them differs.
    if (a.m_nLineSpace != b.m_nLineSpace || a.m_nScoreFontSize != b.m_nScoreFontSize ||
        a.m_nStaffHeight != b.m_nStaffHeight || a.m_nStaffHeight78 != b.m_nStaffHeight78)
        out.push_back("document record: sizes differ");
    CKvSystem* sa = a.mainSystem();
    CKvSystem* sb = b.mainSystem();
    // Staves, measures and pages are compared only if both documents have a main system; otherwise
    // the result holds just the options, geometry and size lines.
    if (!sa || !sb) return out;
    if (sa->GetStaffNum() != sb->GetStaffNum()) {
        out.push_back("system: staff count differs");
        return out;
    }
    for (short s = 0; s < sa->GetStaffNum(); ++s) {
        CKvStaff& ta = *sa->GetStaff(s);
        CKvStaff& tb = *sb->GetStaff(s);
        const std::string staff = "staff " + std::to_string(s);
        // A staff without its name symbol is written with the one a read gives it.
        if (ta.staffNameMsg() && tb.staffNameMsg()) compareSymbols(ta, tb, sa, sb, staff, out);
        // Measures pair by index, so a differing count ends the work on this staff, while the
        // staves after it are still compared.
        if (ta.GetMeasNum() != tb.GetMeasNum()) {
            out.push_back(staff + ": measure count differs");
            continue;
        }
        for (long m = 0; m < ta.GetMeasNum(); ++m) {
            CKvMeas& ma = *ta.measures()[static_cast<std::size_t>(m)];
            CKvMeas& mb = *tb.measures()[static_cast<std::size_t>(m)];
            const auto ra = recordOf(ma, sa);
            const auto rb = recordOf(mb, sb);
            if (ra == rb) continue;
            const std::string where = staff + " measure " + std::to_string(m);
            const std::size_t at = firstDifference(ra, rb);
            // What precedes the tail varies in length, so the tail is located from the end, and
            // only equal sizes put the same field at the same offset in both records. In records
            // of 300 bytes the tail starts at 204, so a first difference at 286 is offset 82,
            // "tempo +0".
            if (ra.size() == rb.size() && at >= ra.size() - kMeasureTailBytes) {
                report(where, ra, rb, fieldName(kMeasureTail, at - (ra.size() - kMeasureTailBytes)));
            } else if (at < 12) {
                // The start of the record lies outside the measure table, so it is reported by its
                // plain byte offset.
                report(where, ra, rb, "object part byte " + std::to_string(at));
            } else {
                // The symbol comparison may add nothing, for instance if the differing bytes
                // belong to the measure itself. The remembered line count shows that, and the raw
                // offset is then reported so that the measure does not go unmentioned.
                const std::size_t before = out.size();
                compareSymbols(ma, mb, sa, sb, where, out);
                if (out.size() == before) report(where, ra, rb, "head bytes or tail, byte " + std::to_string(at));
            }
        }
    }
    // Pages, and the blocks in them, are paired up to the smaller of the two counts.
    for (short p = 0; p < std::min(a.GetPageNum(), b.GetPageNum()); ++p) {
        CKvPage& pa = *a.GetPage(p);
        CKvPage& pb = *b.GetPage(p);
        const std::string page = "page " + std::to_string(p);
        const auto ra = recordOf(pa, nullptr);
        const auto rb = recordOf(pb, nullptr);
        if (ra == rb) continue;
        const std::size_t before = out.size();
        for (short k = 0; k < std::min(pa.GetBlockNum(), pb.GetBlockNum()); ++k) {
            // Blocks are written with their document's system, so a numbering is in place for
            // them, unlike the page record and the page's symbols, which get none.
            const auto ba = recordOf(*pa.GetBlock(k), sa);
            const auto bb = recordOf(*pb.GetBlock(k), sb);
            if (ba != bb) report(page + " block " + std::to_string(k), ba, bb, "byte " + std::to_string(firstDifference(ba, bb)));
        }
        if (pa.GetMsgNum() == pb.GetMsgNum()) {
            for (short i = 0; i < pa.GetMsgNum(); ++i) {
                const auto ma = recordOf(*pa.m_arrMsg[static_cast<std::size_t>(i)], nullptr);
                const auto mb = recordOf(*pb.m_arrMsg[static_cast<std::size_t>(i)], nullptr);
                if (ma == mb) continue;
                const std::size_t at = firstDifference(ma, mb);
                // Page symbols list each differing byte of the fixed 56, not only the first as
                // staff symbols do, and are not searched for children.
                for (std::size_t j = at; j < std::min<std::size_t>(std::min(ma.size(), mb.size()), 56); ++j)
                    if (ma[j] != mb[j])
                        out.push_back(page + " symbol " + std::to_string(i) + " (kind " +
                                      std::to_string(pa.m_arrMsg[static_cast<std::size_t>(i)]->m_nKind) + "): " +
                                      fieldName(kSymbolFields, j) + ": " + std::to_string(ma[j]) + " -> " +
                                      std::to_string(mb[j]));
                // Reached when the fixed part agrees; the offset is counted from its end, so a
                // first difference at 60 reads "head byte 4".
                if (at >= 56) out.push_back(page + " symbol " + std::to_string(i) + ": head byte " + std::to_string(at - 56));
            }
        }
        // If neither the blocks nor the symbols gave a line, the difference is reported by its
        // offset in the whole page record.
        if (out.size() == before) report(page, ra, rb, "byte " + std::to_string(firstDifference(ra, rb)));
    }
    return out;
}

}  // namespace scorediff
