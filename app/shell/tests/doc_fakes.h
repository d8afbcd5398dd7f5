// Stand-ins for what the document reaches through its seams: the engine operations not in the engine
// yet (recorded as calls), the editing controller with its editors, the sequencer and the play control.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "app/shell/doc_services.h"
#include "app/shell/engine_seams.h"
#include "engine/editing/kv_doc.h"

namespace partivona::testing {

// Every pending operation is there and records its call as "Name(args)"; the document the call went to
// is recorded beside it.
class RecordingEngineOps : public EngineOps {
public:
    // An operation counts as present unless a test puts it in `missing`, so with the default empty
    // set everything is available. The methods below don't consult the set: a call to a missing
    // operation is still recorded.
    bool available(EngineOp op) const override { return missing.count(op) == 0; }

    void SetScoreFontSize(CKvDoc& d, short size) override { log(d, "SetScoreFontSize(" + n(size) + ")"); }
    void SetSymbolSize(CKvDoc& d) override { log(d, "SetSymbolSize()"); }
    // The comma expression records the call first and then yields 1, since `log` itself returns
    // nothing.
    int Open(CKvDoc& d) override { return log(d, "Open()"), 1; }
    void JumpToPage(CKvDoc& d, int page) override { log(d, "JumpToPage(" + n(page) + ")"); }
    int JumpToMeas(CKvDoc& d, long measure) override { return log(d, "JumpToMeas(" + n(measure) + ")"), 1; }
    // The mask is written in decimal, so a test expects text such as "SetVoiceMask(16543)".
    void SetVoiceMask(CKvDoc& d, std::uint16_t mask) override { log(d, "SetVoiceMask(" + n(mask) + ")"); }
    void SetImportedFromMidi(CKvDoc& d) override { log(d, "SetImportedFromMidi()"); }
    void UpdatePage(CKvDoc& d, int mode) override { log(d, "UpdatePage(" + n(mode) + ")"); }
    void SetAllPageBlockCount(CKvDoc& d, int count) override { log(d, "SetAllPageBlockCount(" + n(count) + ")"); }
    void MakeAllPageStaffName(CKvDoc& d) override { log(d, "MakeAllPageStaffName()"); }
    // This call receives a block and no document, so it bypasses `log` and adds nothing to `docs`.
    // After it, equal positions in `calls` and `docs` no longer belong together.
    void ShiftToRight(CKvBlock&, int dx) override { calls.push_back("ShiftToRight(" + n(dx) + ")"); }
    int FirstConvertEncToKvc(CKvDoc& d, quorbel::LoadProgress*, CEncDoc&, LONG& w, LONG& h) override {
        // Both sizes are output parameters. They get fixed values here, whatever the source
        // document holds.
        w = 1800;
        h = 2500;
        return log(d, "FirstConvertEncToKvc()"), 1;
    }
    int SecondConvertEncToKvc(CKvDoc& d, quorbel::LoadProgress*, CEncDoc&) override {
        return log(d, "SecondConvertEncToKvc()"), 1;
    }

    // Selection queries are answered from the flags and not recorded, so the expected call lists
    // don't depend on how often the caller asks.
    bool IsSelected(const CKvDoc&) override { return selected; }
    bool IsOssiaSelected(const CKvDoc&) override { return ossiaSelected; }
    void SetSelectedMsg(CKvDoc& d) override { log(d, "SetSelectedMsg()"); }
    void RemoveAllSelRect(CKvDoc& d, int a, int b) override { log(d, "RemoveAllSelRect(" + n(a) + "," + n(b) + ")"); }
    void DeleteOssia(CKvDoc& d) override { log(d, "DeleteOssia()"); }
    void DeleteMsgOnSelRect(CKvDoc& d, int v) override { log(d, "DeleteMsgOnSelRect(" + n(v) + ")"); }
    void ChangeNoteDirection(CKvDoc& d, int v, int dir) override { log(d, "ChangeNoteDirection(" + n(v) + "," + n(dir) + ")"); }
    void ChangeVoice(CKvDoc& d, int v, int to) override { log(d, "ChangeVoice(" + n(v) + "," + n(to) + ")"); }
    void DisAssembleBeam(CKvDoc& d, int v) override { log(d, "DisAssembleBeam(" + n(v) + ")"); }
    void BindByBeamGroup(CKvDoc& d, int v, int g) override { log(d, "BindByBeamGroup(" + n(v) + "," + n(g) + ")"); }
    void BindByBeamBeat(CKvDoc& d, int v, int g, int a) override {
        log(d, "BindByBeamBeat(" + n(v) + "," + n(g) + "," + n(a) + ")");
    }
    void MakeChord(CKvDoc& d, int v) override { log(d, "MakeChord(" + n(v) + ")"); }
    void SetSelBlockMeasCount(CKvDoc& d, int count) override { log(d, "SetSelBlockMeasCount(" + n(count) + ")"); }
    // Hands out the bytes a test placed in `copyBytes` and returns their count, for example 3 for
    // three bytes. An empty `copyBytes` empties the caller's buffer and returns -1. The last
    // argument is not recorded.
    int CopyDataToMem(CKvDoc& d, std::vector<std::uint8_t>& bytes, int v, int) override {
        log(d, "CopyDataToMem(" + n(v) + ")");
        bytes = copyBytes;
        return copyBytes.empty() ? -1 : static_cast<int>(bytes.size());
    }
    // The bytes go into the record as characters: 65 and 66 with `v` 0 give "PastMemoryTo(0,AB)".
    // The last two arguments are left out.
    int PastMemoryTo(CKvDoc& d, std::span<const std::uint8_t> bytes, int v, int, int) override {
        log(d, "PastMemoryTo(" + n(v) + "," + std::string(bytes.begin(), bytes.end()) + ")");
        return 0;
    }

    // Drops only the records. The flags, `missing` and `copyBytes` stay as the test set them.
    void clear() {
        calls.clear();
        docs.clear();
    }

    std::set<EngineOp> missing;
    bool selected = false;
    bool ossiaSelected = false;
    std::vector<std::uint8_t> copyBytes;
    std::vector<std::string> calls;
    // These pointers are not owned and can outlast their documents, so compare them as addresses
    // and don't dereference them once a document may have closed.
    std::vector<const CKvDoc*> docs;  // the document of each call

private:
    static std::string n(long v) { return std::to_string(v); }
    // Both lists grow together, which gives a call and its document the same index.
    void log(CKvDoc& d, std::string call) {
        calls.push_back(std::move(call));
        docs.push_back(&d);
    }
};

// The commands only record themselves. They neither check nor change the two flags, so Paste is
// recorded even while `canPaste` is false.
class FakeEditor : public InPlaceEditor {
public:
    void Undo() override { calls.push_back("Undo"); }
    void Cut() override { calls.push_back("Cut"); }
    void Copy() override { calls.push_back("Copy"); }
    void Paste() override { calls.push_back("Paste"); }
    bool HasSelectedText() const override { return selectedText; }
    bool CanPaste() const override { return canPaste; }

    bool selectedText = false;
    bool canPaste = false;
    std::vector<std::string> calls;
};

// A controller whose editors a test opens and closes.
class FakeController : public ScoreEditController {
public:
    // Counts the request but leaves `textOpen` and `lyricOpen` alone, so an open editor stays open
    // until the test closes it.
    void EndInPlaceEdit() override { ++commits; }
    void ClearSelection() override { ++selectionClears; }
    // Null means no editor is open. The editor is a member of the controller, so it keeps its
    // recorded calls while closed.
    InPlaceEditor* textEditor() override { return textOpen ? &text : nullptr; }
    InPlaceEditor* lyricEditor() override { return lyricOpen ? &lyric : nullptr; }
    bool HasPickedImage() const override { return false; }
    void DropPickedImageHighlight() override {}
    void DeleteImageMsg() override {}
    void OnScoreLoaded() override { ++loaded; }
    void OnLButtonDown(CPoint page) override { downs.push_back(page); }
    void SetZoom(int z) override { zoom = z; }
    int GetZoom() const override { return zoom; }

    FakeEditor text;
    FakeEditor lyric;
    bool textOpen = false;
    bool lyricOpen = false;
    int commits = 0;
    int selectionClears = 0;
    int loaded = 0;
    std::vector<CPoint> downs;  // the view's left button presses, page units
    int zoom = 100;
};

class FakePlayControl : public PlayControl {
public:
    // Kept in `ticks` and not in `calls`.
    void SetTickParam(const std::array<std::int16_t, 7>& v) override { ticks = v; }
    void PlayStop() override { calls.push_back("PlayStop"); }
    void ResetBuffer() override { calls.push_back("ResetBuffer"); }
    void AddMetaEvent(int type, const std::string& bytes) override {
        calls.push_back("Meta(" + std::to_string(type) + "," + bytes + ")");
    }
    // Writes no file. The path goes to `savedTo` even when `saves` makes the call fail, and
    // `calls` gets the bare name, free of folder names.
    bool SaveFile(const std::string& path) override {
        calls.push_back("SaveFile");
        savedTo = path;
        return saves;
    }

    std::array<std::int16_t, 7> ticks{};
    std::vector<std::string> calls;
    std::string savedTo;
    bool saves = true;
};

class FakeSequencer : public ScoreSequencer {
public:
    // The log belongs to the test and must outlive the sequencer. A test can therefore still read
    // "RequestStop" after the document and its sequencer are gone.
    explicit FakeSequencer(std::vector<std::string>& log) : log_(log) {}
    void Attach(CKvDoc&, PlayControl* control, int port) override {
        log_.push_back(std::string("Attach(") + (control ? "control" : "none") + "," + std::to_string(port) + ")");
    }
    // Only the first header text is recorded: an empty text with the title "Song" gives
    // "SetTexts(,Song)".
    void SetTexts(const std::string& text, const std::array<std::string, 6>& header) override {
        log_.push_back("SetTexts(" + text + "," + header[0] + ")");
    }
    // Returns at once without playing anything; the record shows just the two arguments, as in
    // "Run(1,0)".
    void Run(int play, int click) override { log_.push_back("Run(" + std::to_string(play) + "," + std::to_string(click) + ")"); }
    void RequestStop() override { log_.push_back("RequestStop"); }

private:
    std::vector<std::string>& log_;
};

}  // namespace partivona::testing
