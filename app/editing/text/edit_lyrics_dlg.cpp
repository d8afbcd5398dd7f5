/*
 * Edits the lyrics of one staff as plain lines of text, one tab per lyric line and one radio
 * button per voice. BuildLineText reads the score into syllable lists, ShowLine puts one list into
 * the edit box with separators between entries, and ParseLineText turns the box back into a list.
 * Only Apply changes the score, by sending every list through WriteLine and AddLyricToNote and
 * then reading the result back. The lists in lines_ are shared by all these steps, so the visible
 * text must be parsed before line_ or voice_ changes. An entry's position in its list decides
 * which note gets it, which is why empty entries are kept.
 */
#include "app/editing/text/edit_lyrics_dlg.h"

#include <algorithm>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/editing/dialogs/dialog_support.h"
#include "app/editing/text/text_format_rules.h"
#include "app/shell/font_combos.h"
#include "app/shell/help_opener.h"
#include "engine/editing/kv_doc.h"
#include "engine/model/kv_meas.h"
#include "engine/model/kv_msg.h"
#include "engine/model/kv_staff.h"
#include "engine/model/kv_system.h"
#include "engine/model/text_run_codec.h"
#include "platform/core/codepage.h"
#include "platform/ui/message_box.h"

namespace partivona {

namespace {

constexpr int kMinSize = 8;    // points the size box accepts
constexpr int kMaxSize = 72;
constexpr int kSizeChars = 2;  // the size box takes two characters
constexpr std::size_t kLineTableBytes = 18;  // eight offsets and the end mark
constexpr std::int16_t kLineTableEnd = -32768;
constexpr std::uint32_t kLyricsPresent = 1;  // the measure's lyric flag
constexpr char16_t kIdeographicSpace = 0x3000;
// ShowLine and BuildLineText put all three bits in the mask so that an effect that is off is
// written as off.
constexpr std::uint32_t kEffectMasks = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
constexpr const char* kStaffEntryFallback = "%s %d";

// Each separator closes one entry, so two in a row mean a note without a syllable. The ideographic
// space counts too, for text typed with an East Asian input method.
bool isSeparator(char16_t c) { return c == u'\r' || c == u' ' || c == kIdeographicSpace; }

bool isNoteOrRest(const CKvMsg& m) { return m.m_nKind == MsgKind::Note || m.m_nKind == MsgKind::Rest; }

// The lyric child of a symbol on a line; null when none.
CKvMsg* lyricOf(CKvMsg& symbol, int line) {
    // A text child keeps its lyric line number in m_nY; the first match is returned.
    for (short i = 0; i < symbol.GetMsgNum(); ++i) {
        CKvMsg* child = symbol.GetMsg(i);
        if (child && child->m_nKind == MsgKind::Text && child->m_nY == line) return child;
    }
    return nullptr;
}

// The symbols of a voice in a measure, in the engine's order.
std::vector<CKvMsg*> voiceSymbols(CKvMeas& meas, int voice) {
    std::vector<CKvMsg*> out;
    // The symbols are gathered into a list before anything is done with them, so WriteLine can add
    // and remove their children while it goes through the result. The voice is counted from 1.
    meas.ResetGetNextMsg(0, 1, 0, 0);
    short index = 0;
    while (CKvMsg* m = meas.GetNextMsg(index))
        if (isNoteOrRest(*m) && m->m_nVoice == voice) out.push_back(m);
    return out;
}

// Fills "%s" and "%d" of a string-table pattern in order.
QString formatEntry(const std::string& pattern, const std::string& name, int number) {
    QString out;
    bool nameDone = false;
    bool numberDone = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Only the first %s and the first %d are replaced; other characters are copied as they
        // are. "%s %d" with "Alto" and 2 gives "Alto 2". The inserted name is not scanned again,
        // so a percent sign in it does no harm.
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == 's' && !nameDone) {
                out += QString::fromStdString(name);
                nameDone = true;
                ++i;
                continue;
            }
            if (pattern[i + 1] == 'd' && !numberDone) {
                out += QString::number(number);
                numberDone = true;
                ++i;
                continue;
            }
        }
        out += QChar(pattern[i]);
    }
    return out;
}

}  // namespace

// Tells whether a symbol can carry a syllable. The low byte of options switches notes off per
// voice and the high byte switches rests on, so 0 means all notes and no rests. For voice 2, bit 1
// (0x0002) excludes its notes and bit 9 (0x0200) admits its rests. Voices outside 1 to
// kLyricVoices take nothing.
bool takesSyllable(const CKvMsg& symbol, int voice, std::uint16_t options) {
    if (voice < 1 || voice > kLyricVoices) return false;
    if (symbol.m_nKind == MsgKind::Note) return (options & (1u << (voice - 1))) == 0;
    if (symbol.m_nKind == MsgKind::Rest) return (options & (1u << (voice + 7))) != 0;
    return false;
}

// Builds the controls, fills them from the document and connects the signals last, so that filling
// the boxes does not run the handlers. The order of filling matters too: the font and size boxes
// come before applyFontAndSize, and staff_ and voice_ before buildAll and ShowLine.
CDlgEditLyrics::CDlgEditLyrics(CKvDoc& doc, HelpOpener* help, std::function<void()> repaint, QWidget* parent)
    : QDialog(parent), doc_(doc), help_(help), repaint_(std::move(repaint)) {
    setControlId(*this, IDD_EDIT_LYRICS);
    setWindowTitle("Lyrics");
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    staves_ = new QComboBox;
    setControlId(*staves_, IDC_LYRICS_STAFF);
    top->addWidget(new QLabel("Staff:"));
    top->addWidget(staves_, 1);
    layout->addLayout(top);

    auto* formatRow = new QHBoxLayout;
    fonts_ = new QComboBox;
    fonts_->setEditable(true);
    setControlId(*fonts_, IDC_LYRICS_FONT);
    sizes_ = new QComboBox;
    sizes_->setEditable(true);
    sizes_->lineEdit()->setMaxLength(kSizeChars);
    setControlId(*sizes_, IDC_LYRICS_SIZE);
    bold_ = new QCheckBox("B");
    italic_ = new QCheckBox("I");
    underline_ = new QCheckBox("U");
    setControlId(*bold_, IDC_LYRICS_BOLD);
    setControlId(*italic_, IDC_LYRICS_ITALIC);
    setControlId(*underline_, IDC_LYRICS_UNDERLINE);
    QFont captionFont = bold_->font();
    captionFont.setBold(true);
    bold_->setFont(captionFont);
    captionFont = italic_->font();
    captionFont.setItalic(true);
    italic_->setFont(captionFont);
    captionFont = underline_->font();
    captionFont.setUnderline(true);
    underline_->setFont(captionFont);
    formatRow->addWidget(fonts_, 1);
    formatRow->addWidget(sizes_);
    formatRow->addWidget(bold_);
    formatRow->addWidget(italic_);
    formatRow->addWidget(underline_);
    layout->addLayout(formatRow);

    tabs_ = new QTabBar;
    setControlId(*tabs_, IDC_LYRICS_LINES);
    const std::string suffix = platform::ui::findString(kLineTabSuffixString).value_or("");
    // Without a suffix in the string table the tabs show the bare numbers.
    for (int i = 1; i <= kLyricLines; ++i) tabs_->addTab(QString::number(i) + QString::fromStdString(suffix));
    layout->addWidget(tabs_);
    edit_ = new CDlgEditLyricsEditCtrl;
    setControlId(*edit_, IDC_LYRICS_TEXT);
    edit_->setMinimumSize(420, 160);
    edit_->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(edit_, 1);

    auto* voiceRow = new QHBoxLayout;
    voiceRow->addWidget(new QLabel("Voice:"));
    for (int v = 0; v < kLyricVoices; ++v) {
        voices_[static_cast<std::size_t>(v)] = new QRadioButton(QString::number(v + 1));
        setControlId(*voices_[static_cast<std::size_t>(v)], IDC_LYRICS_VOICE1 + v);
        voiceRow->addWidget(voices_[static_cast<std::size_t>(v)]);
    }
    voiceRow->addStretch(1);
    layout->addLayout(voiceRow);

    auto* buttons = addDialogButtons(*this, *layout, help_ ? std::function<void()>([this] {
        help_->open(kEditLyricsHelpTopic, this);
    }) : std::function<void()>());
    auto* apply = buttons->addButton("Apply", QDialogButtonBox::ApplyRole);
    setControlId(*apply, IDC_LYRICS_APPLY);
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });

    // Opening.
    if (const auto& faces = editingContext().fontBarFaces) {
        // The character set travels as item data; lyricFontFormat reads it back for the chosen
        // face.
        for (const FontBarFace& f : faces()) fonts_->addItem(QString::fromStdString(f.faceName), int(f.charSet));
    } else {
        for (const QString& family : QFontDatabase::families()) fonts_->addItem(family, kDefaultCharSet);
    }
    const int voice = doc_.m_CtrlTool.currentVoice_;
    // voice_ counts from 1, while the voices_ array and the voice argument of array() count from
    // 0. A current voice outside the range falls back to 1.
    voice_ = voice >= 1 && voice <= kLyricVoices ? voice : 1;
    voices_[static_cast<std::size_t>(voice_ - 1)]->setChecked(true);
    const LOGFONTA& lyricFont = doc_.m_CtrlTool.lyricFont_;
    // The document's face name is in its code page and the combo box holds Unicode, so it is
    // converted before the search. MatchFixedString ignores case; an unlisted face selects the
    // first entry.
    const int face = fonts_->findText(QString::fromStdString(codePageToUtf8(lyricFont.faceName())), Qt::MatchFixedString);
    fonts_->setCurrentIndex(face >= 0 ? face : 0);
    fillSizes();
    // fillSizes may have picked another entry, so the document's own size is put in afterwards,
    // whether or not the list has it.
    sizes_->setCurrentText(QString::number(lyricFont.lfHeight));
    applyFontAndSize();

    const int caretStaff = doc_.GetCurrentStaffNum();
    staff_ = caretStaff;
    buildAll();
    if (CKvSystem* system = doc_.mainSystem()) {
        const std::string pattern = platform::ui::findString(kStaffEntryString).value_or(kStaffEntryFallback);
        for (short s = 0; s < system->GetStaffNum(); ++s) {
            const CKvStaff* staff = system->GetStaff(s);
            staves_->addItem(formatEntry(pattern, staff ? codePageToUtf8(staff->m_szName) : std::string(), s + 1));
        }
    }
    staves_->setCurrentIndex(staff_);
    ShowLine(0);
    tabs_->setCurrentIndex(0);
    applied_ = false;

    // The comparison with line_ ignores a change to the tab that is already shown.
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index != line_) selectTab(index);
    });
    for (int v = 0; v < kLyricVoices; ++v)
        connect(voices_[static_cast<std::size_t>(v)], &QRadioButton::toggled, this, [this, v](bool on) {
            // Switching voices toggles two buttons; only the one going on is handled.
            if (on && v + 1 != voice_) selectVoice(v + 1);
        });
    connect(staves_, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (index >= 0 && index != staff_) selectStaff(index);
    });
    // activated comes only from the user's choice, so the index changes made by fillSizes do not
    // get here.
    connect(fonts_, qOverload<int>(&QComboBox::activated), this, [this](int) {
        fillSizes();
        applyFace();
    });
    connect(fonts_->lineEdit(), &QLineEdit::editingFinished, this, [this] { applyFace(); });
    connect(sizes_, qOverload<int>(&QComboBox::activated), this, [this](int) { applySize(); });
    connect(sizes_->lineEdit(), &QLineEdit::editingFinished, this, [this] { applySize(); });
    // clicked, unlike toggled, is not sent when followSelection sets the box from code, so merely
    // moving the caret does not reformat text.
    connect(bold_, &QCheckBox::clicked, this, [this](bool on) { applyEffect(CFM_BOLD, CFE_BOLD, on); });
    connect(italic_, &QCheckBox::clicked, this, [this](bool on) { applyEffect(CFM_ITALIC, CFE_ITALIC, on); });
    connect(underline_, &QCheckBox::clicked, this, [this](bool on) { applyEffect(CFM_UNDERLINE, CFE_UNDERLINE, on); });
    connect(edit_, &QTextEdit::selectionChanged, this, [this] { followSelection(); });
    connect(edit_, &QTextEdit::cursorPositionChanged, this, [this] { followSelection(); });
    // Any edit makes the next OK apply again. ShowLine blocks the document's signals while it
    // loads a line, so loading does not count as an edit.
    connect(edit_->document(), &QTextDocument::contentsChanged, this, [this] { applied_ = false; });
    edit_->setFocus();
}

// Reads the face, character set and size boxes into one format. The size box is in points: 12
// becomes 12 * kTwipsPerPoint twips.
CharFormat CDlgEditLyrics::lyricFontFormat() const {
    CharFormat f;
    f.dwMask = CFM_FACE | CFM_CHARSET | CFM_SIZE;
    f.szFaceName = fonts_->currentText().toStdString();
    const QVariant charSet = fonts_->currentData();
    // A typed face that is not in the list has no item data of its own and gets the default
    // character set.
    f.bCharSet = static_cast<std::uint8_t>(fonts_->findText(fonts_->currentText()) >= 0 && charSet.isValid() ? charSet.toInt() : kDefaultCharSet);
    f.yHeight = sizes_->currentText().toInt() * kTwipsPerPoint;
    // An empty or non-numeric box converts to 0; the size is then left out of the mask instead of
    // being set to nothing.
    if (f.yHeight <= 0) f.dwMask &= ~CFM_SIZE;
    return f;
}

// Sets the format both as the control's default and on the current selection. ShowLine calls it
// right after clearing the box, before any syllable goes in.
void CDlgEditLyrics::applyFontAndSize() {
    const CharFormat f = lyricFontFormat();
    SetRichDefaultCharFormat(f, *edit_);
    SetRichSelCharFormat(f, *edit_);
}

void CDlgEditLyrics::applyFace() {
    CharFormat f = lyricFontFormat();
    // The size bit is dropped here, so a selection with several sizes keeps them when only the
    // face changes.
    f.dwMask = CFM_FACE | CFM_CHARSET;
    SetRichSelCharFormat(f, *edit_);
}

void CDlgEditLyrics::applySize() {
    bool ok = false;
    const int points = sizes_->currentText().toInt(&ok);
    if (!ok || points < kMinSize || points > kMaxSize) {
        // A size outside 8 to 72, or text that is no number, clears the choice and leaves the
        // lyrics untouched.
        sizes_->setCurrentIndex(-1);
        return;
    }
    CharFormat f;
    f.dwMask = CFM_SIZE;
    f.yHeight = points * kTwipsPerPoint;
    SetRichSelCharFormat(f, *edit_);
}

void CDlgEditLyrics::applyEffect(std::uint32_t mask, std::uint32_t effect, bool on) {
    CharFormat f;
    // The mask limits the change to one effect; with on false, the zero effect bits switch it off.
    f.dwMask = mask;
    f.dwEffects = on ? effect : 0;
    SetRichSelCharFormat(f, *edit_);
    applied_ = false;
}

// Refills the size list for the current face and keeps the shown size if the new list has it,
// otherwise takes the first entry. clear() would lose that text, so it is saved first.
void CDlgEditLyrics::fillSizes() {
    const QString keep = sizes_->currentText();
    QList<int> points = QFontDatabase::pointSizes(fonts_->currentText());
    // A face without sizes of its own, such as an unknown name, gets the standard list.
    if (points.isEmpty()) points = QFontDatabase::standardSizes();
    sizes_->clear();
    for (int p : points)
        if (p >= kMinSize && p <= kMaxSize) sizes_->addItem(QString::number(p));
    const int at = sizes_->findText(keep);
    if (at >= 0)
        sizes_->setCurrentIndex(at);
    else if (sizes_->count() > 0)
        sizes_->setCurrentIndex(0);
}

// Shows the selection's format in the boxes. updating_ stops a nested call if setting a box leads
// back here.
void CDlgEditLyrics::followSelection() {
    if (updating_) return;
    updating_ = true;
    CharFormat f;
    const std::uint32_t mask = GetRichSelCharFormat(*edit_, f);
    const auto check = [&](QCheckBox* box, std::uint32_t bit) {
        // A bit missing from the mask means the selection is mixed, shown as partially checked.
        // Tristate is switched off again for a uniform selection, so that clicks go only between
        // on and off.
        box->setTristate(!(mask & bit));
        box->setCheckState(!(mask & bit) ? Qt::PartiallyChecked : (f.dwEffects & bit) ? Qt::Checked : Qt::Unchecked);
    };
    check(bold_, CFM_BOLD);
    check(italic_, CFM_ITALIC);
    check(underline_, CFM_UNDERLINE);
    if (mask & CFM_FACE) fonts_->setCurrentText(QString::fromStdString(f.szFaceName));
    // A mixed size, or one not in the list, shows the document's lyric size instead.
    const QString size = QString::number(f.yHeight / kTwipsPerPoint);
    if ((mask & CFM_SIZE) && sizes_->findText(size) >= 0)
        sizes_->setCurrentText(size);
    else
        sizes_->setCurrentText(QString::number(doc_.m_CtrlTool.lyricFont_.lfHeight));
    updating_ = false;
}

void CDlgEditLyrics::buildAll() {
    for (auto& a : lines_) a.clear();
    for (int line = 0; line < kLyricLines; ++line)
        for (int voice = 0; voice < kLyricVoices; ++voice) BuildLineText(staff_, line, voice);
}

// Rebuilds one list from the score, with line and voice counted from 0. Each column, meaning a
// chord or an x position, adds its syllable or an empty entry, so the position in the list keeps
// its meaning. Notes with "la", nothing, "lu", nothing give "la", "", "lu", because empty entries
// at the end are dropped. A missing staff leaves the list empty.
void CDlgEditLyrics::BuildLineText(int staffIndex, int line, int voice) {
    std::vector<tagLYRICSSTRING>& out = array(line, voice);
    out.clear();
    CKvSystem* system = doc_.mainSystem();
    CKvStaff* staff = system ? system->GetStaff(static_cast<short>(staffIndex)) : nullptr;
    if (!staff) return;
    const std::uint16_t options = doc_.m_CtrlTool.lyricOptions_;
    for (long i = 0; i < staff->GetMeasNum(); ++i) {
        CKvMeas* meas = staff->GetMeas(i);
        if (!meas) continue;
        // chordDone and lastX remember the column last entered. They start afresh in each measure,
        // so equal x values in two measures are not taken for one column.
        const CKvMsg* chordDone = nullptr;
        std::optional<std::int16_t> lastX;
        for (CKvMsg* m : voiceSymbols(*meas, voice + 1)) {
            CKvMsg* chord = m->GetChord();
            if (chord) {
                if (chord == chordDone) continue;
                // Such a chord gets a single empty entry at its first member, and the others are
                // skipped through chordDone.
                if (chord->IsNoneLyricChord(line)) {
                    chordDone = chord;
                    lastX = m->m_nX;
                    out.push_back({});
                    continue;
                }
            }
            if (!takesSyllable(*m, voice + 1, options)) continue;
            if (CKvMsg* lyric = lyricOf(*m, line)) {
                // A record that cannot be decoded or has no text is treated like a missing one.
                if (const auto record = quorbel::decodeLyricRecord(lyric->head()); record && !record->text.empty()) {
                    tagLYRICSSTRING s;
                    s.chars = record->text;
                    s.length = static_cast<std::int32_t>(s.chars.size());
                    s.format.dwMask = CFM_FACE | CFM_SIZE | kEffectMasks;
                    s.format.dwEffects = record->style & kStoredEffectMask;
                    s.format.yHeight = record->size * kTwipsPerPoint;
                    std::string face;
                    // If the font number has no name, the face stays empty and ShowLine keeps the
                    // lyric font's face.
                    if (doc_.m_FontDatas.GetFontName(record->font, face)) s.format.szFaceName = codePageToUtf8(face);
                    s.format.bCharSet = doc_.m_FontDatas.GetCharSet(record->font);
                    if (chord) chordDone = chord;
                    lastX = m->m_nX;
                    out.push_back(std::move(s));
                    continue;
                }
            }
            // A symbol of an earlier one's column (or a chord member) takes none of its own.
            if (chord || (lastX && *lastX == m->m_nX)) continue;
            lastX = m->m_nX;
            out.push_back({});
        }
    }
    while (!out.empty() && out.back().length == 0) out.pop_back();
}

// Loads one list into the edit box for the current voice. The document's signals are blocked so
// that applied_ keeps its value.
void CDlgEditLyrics::ShowLine(int line) {
    const QSignalBlocker block(edit_->document());
    edit_->clear();
    // lyricFontFormat reads the size from this box, which may still show the size of the last
    // selection, so it is reset before the base format is taken.
    sizes_->setCurrentText(QString::number(doc_.m_CtrlTool.lyricFont_.lfHeight));
    applyFontAndSize();
    const CharFormat base = lyricFontFormat();
    const std::vector<tagLYRICSSTRING>& syllables = array(line, voice_ - 1);
    for (std::size_t i = 0; i < syllables.size(); ++i) {
        const tagLYRICSSTRING& s = syllables[i];
        if (s.length > 0) {
            CharFormat f = base;
            f.dwMask |= s.format.dwMask;
            if (s.format.dwMask & CFM_FACE && !s.format.szFaceName.empty()) f.szFaceName = s.format.szFaceName;
            if (s.format.dwMask & CFM_SIZE) f.yHeight = s.format.yHeight;
            f.dwEffects = s.format.dwEffects;
            // All effects are stated for each syllable, so bold from the one before does not carry
            // over.
            f.dwMask |= kEffectMasks;
            SetRichSelCharFormat(f, *edit_);
            edit_->ReplaceSel(s.chars);
        }
        // n entries get n - 1 spaces, and an empty entry adds no text. "la", "", "lu" becomes
        // "la", two spaces, "lu", which ParseLineText splits into the same three entries.
        if (i + 1 < syllables.size()) edit_->ReplaceSel(u" ");
    }
    edit_->SetSel(0, -1);
}

// Replaces the list of the given line and the current voice with what the edit box holds. Callers
// must run it while line_ and voice_ still describe the visible text, or the text lands in another
// list.
void CDlgEditLyrics::ParseLineText(int line) {
    std::vector<tagLYRICSSTRING>& out = array(line, voice_ - 1);
    out.clear();
    const std::u16string text = edit_->text16();
    // formatOf has to select each syllable to read its format, so the user's cursor is saved here
    // and restored at the end.
    const QTextCursor saved = edit_->textCursor();
    std::size_t start = 0;
    const auto formatOf = [&](std::size_t from, std::size_t to) {
        edit_->SetSel(static_cast<int>(from), static_cast<int>(to));
        CharFormat f;
        edit_->GetSelectionCharFormat(f);
        return f;
    };
    // The loop runs one step past the last character to close a syllable that no separator
    // follows.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        if (!end && !isSeparator(text[i])) continue;
        tagLYRICSSTRING s;
        if (i > start) {
            s.chars = text.substr(start, i - start);
            s.length = static_cast<std::int32_t>(s.chars.size());
            s.format = formatOf(start, i);
        } else if (!end) {
            s.format = formatOf(i, i + 1);
        }
        // An empty entry counts only if a separator ended it: a leading space gives one empty
        // entry before the first syllable, while a trailing space adds none and an empty box gives
        // an empty list.
        if (!end || s.length > 0) out.push_back(std::move(s));
        start = i + 1;
    }
    edit_->setTextCursor(saved);
}

// Stores one syllable as a text child of the note and returns it, or null without touching the
// note when the record cannot be encoded.
CKvMsg* CDlgEditLyrics::AddLyricToNote(const CharFormat& format, CKvMeas& meas, CKvMsg& note, const std::u16string& chars,
                                       int line, std::uint32_t colour) {
    quorbel::LyricRecord record;
    record.font = static_cast<std::uint16_t>(doc_.m_FontDatas.GetFontNumber(utf8ToCodePage(format.szFaceName)));
    // Effects outside the mask are dropped, so a syllable that is only partly bold is stored as
    // not bold.
    record.style = static_cast<std::uint16_t>(format.dwEffects & format.dwMask & kStoredEffectMask);
    record.size = static_cast<std::int16_t>(format.yHeight / kTwipsPerPoint);
    record.colour = colour;
    record.text = chars;
    const std::optional<std::vector<std::uint8_t>> head = quorbel::encodeLyricRecord(record);
    if (!head) return nullptr;
    CKvMsg proto;
    proto.m_nKind = MsgKind::Text;
    proto.m_nVoice = note.m_nVoice;
    proto.m_nX = 0;
    // The line number goes into m_nY, where lyricOf and WriteLine look for it.
    proto.m_nY = static_cast<std::int16_t>(line);
    proto.SetHead(static_cast<short>(head->size()), head->data());
    CKvMsg* added = doc_.AddMsg(&note, &proto, 1, 0);
    // Only a zero flag is set; any other value already there is kept.
    if (added && meas.lyricImportWord_ == 0) meas.lyricImportWord_ = kLyricsPresent;
    return added;
}

// Rewrites one lyric line of a measure for all voices. next holds, per voice, the entry to use
// next and carries on from measure to measure: after four columns in the first measure, the second
// starts at entry 4.
void CDlgEditLyrics::WriteLine(CKvMeas& meas, int line, std::array<std::size_t, kLyricVoices>& next) {
    const std::uint16_t options = doc_.m_CtrlTool.lyricOptions_;
    for (int v = 0; v < kLyricVoices; ++v) {
        const std::vector<tagLYRICSSTRING>& syllables = array(line, v);
        const CKvMsg* chordDone = nullptr;
        std::optional<std::int16_t> lastX;
        for (CKvMsg* m : voiceSymbols(meas, v + 1)) {
            // The stored colour of the syllable this symbol had (new syllables are black).
            std::uint32_t colour = 0;
            bool hadColour = false;
            // Old syllables go from every symbol of the voice, even from one that no longer takes
            // any. The loop runs backwards because removing a child shifts those behind it.
            for (short i = static_cast<short>(m->GetMsgNum() - 1); i >= 0; --i) {
                CKvMsg* old = m->GetMsg(i);
                if (!old || old->m_nKind != MsgKind::Text || old->m_nY != line) continue;
                if (!hadColour) {
                    if (const auto r = quorbel::decodeLyricRecord(old->head())) colour = r->colour;
                    hadColour = true;
                }
                m->RemoveMsgAt(i);
            }
            if (!takesSyllable(*m, v + 1, options)) continue;
            const CKvMsg* chord = m->GetChord();
            // A chord is one column however many members it has, and single symbols at the same x
            // share one too. Only the first symbol of a column that takes syllables uses up an
            // entry.
            const bool newColumn = chord ? chord != chordDone : !(lastX && *lastX == m->m_nX);
            chordDone = chord;
            lastX = m->m_nX;
            if (!newColumn) continue;
            // The counter advances even when the list has run out or the entry is empty; such
            // columns just stay without a syllable.
            const std::size_t index = next[static_cast<std::size_t>(v)]++;
            if (index >= syllables.size()) continue;
            const tagLYRICSSTRING& s = syllables[index];
            if (s.length > 0) AddLyricToNote(s.format, meas, *m, s.chars, line, colour);
        }
    }
}

// Writes all lines and voices of the current staff to the score. The visible line is parsed first,
// since the other lists were brought up to date when the user left them. Lengths are checked
// before the document is touched, so a syllable that is too long returns false and changes
// nothing.
bool CDlgEditLyrics::Apply() {
    ParseLineText(line_);
    for (const auto& syllables : lines_)
        for (const tagLYRICSSTRING& s : syllables)
            if (s.chars.size() > quorbel::kMaxLyricChars) {
                platform::ui::showMessageText("A syllable may hold at most " + std::to_string(quorbel::kMaxLyricChars) +
                                                  " characters.",
                                              platform::ui::MB_OK | platform::ui::MB_ICONEXCLAMATION);
                return false;
            }
    CKvSystem* system = doc_.mainSystem();
    CKvStaff* staff = system ? system->GetStaff(static_cast<short>(staff_)) : nullptr;
    if (!staff) return false;
    doc_.ResetBackup();
    // One counter per line and voice, all starting at 0 and kept outside the measure loop.
    std::array<std::array<std::size_t, kLyricVoices>, kLyricLines> next{};
    std::vector<std::uint8_t> table;
    for (int i = 0; i < kLyricLines; ++i) {
        // Lyric line i lies (3 * i + 2) line spaces down: 2, 5, 8 and so on to 23 for the eighth.
        // Each offset is stored as two bytes, low byte first.
        const auto offset = static_cast<std::int16_t>((3 * i + 2) * doc_.m_nLineSpace);
        table.push_back(static_cast<std::uint8_t>(offset & 0xFF));
        table.push_back(static_cast<std::uint8_t>((offset >> 8) & 0xFF));
    }
    // The end mark -32768 is 0x8000, stored as 0x00 and 0x80. Eight offsets and this mark make the
    // 18 bytes asserted below.
    table.push_back(static_cast<std::uint8_t>(kLineTableEnd & 0xFF));
    table.push_back(static_cast<std::uint8_t>((kLineTableEnd >> 8) & 0xFF));
    static_assert(kLineTableBytes == 2 * static_cast<std::size_t>(kLyricLines) + 2);
    for (long i = 0; i < staff->GetMeasNum(); ++i) {
        CKvMeas* meas = staff->GetMeas(i);
        if (!meas) continue;
        // The backup comes before any change to the measure, and the writing then goes to the
        // object that GetCurBackupObj returns.
        meas->ObjectBackup(1, 1);
        CKvMeas* live = meas->GetCurBackupObj();
        if (!live) continue;
        for (int line = 0; line < kLyricLines; ++line) WriteLine(*live, line, next[static_cast<std::size_t>(line)]);
        live->SetHead(static_cast<short>(table.size()), table.data());
    }
    doc_.m_bChanged = 1;
    if (repaint_) repaint_();
    // Reading the score back makes the box show what was really stored: entries beyond the last
    // column found no symbol and disappear.
    buildAll();
    ShowLine(line_);
    applied_ = true;
    return true;
}

// Saves the visible text under the old line before line_ changes, then shows the new one. The tab
// bar's signals are blocked so that setting the index does not start another switch.
void CDlgEditLyrics::selectTab(int line) {
    ParseLineText(line_);
    line_ = line;
    if (tabs_->currentIndex() != line) {
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(line);
    }
    ShowLine(line_);
    edit_->setFocus();
    edit_->SetSel(0, -1);
}

void CDlgEditLyrics::selectVoice(int voice) {
    // Has to run before voice_ changes, because it files the text under voice_ - 1.
    ParseLineText(line_);
    voice_ = std::clamp(voice, 1, kLyricVoices);
    {
        const QSignalBlocker block(voices_[static_cast<std::size_t>(voice_ - 1)]);
        voices_[static_cast<std::size_t>(voice_ - 1)]->setChecked(true);
    }
    ShowLine(line_);
    edit_->setFocus();
    edit_->SetSel(0, -1);
}

// staff_ is set first because buildAll reads it. lines_ holds one staff at a time, so all lists
// are refilled and the view returns to the first line.
void CDlgEditLyrics::selectStaff(int staff) {
    staff_ = staff;
    if (staves_->currentIndex() != staff) {
        const QSignalBlocker block(staves_);
        staves_->setCurrentIndex(staff);
    }
    buildAll();
    line_ = 0;
    {
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(0);
    }
    ShowLine(0);
}

void CDlgEditLyrics::accept() {
    // Skips Apply if nothing has changed since the last one. If Apply returns false, the dialog
    // stays open with the text still in it.
    if (!applied_ && !Apply()) return;
    QDialog::accept();
}

}  // namespace partivona
