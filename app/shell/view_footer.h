// CViewFooter: the navigation strip at the bottom left of a score view (window 20103): page and measure
// boxes ("current/total"; a typed number jumps there), first, previous, next and last page and measure
// buttons with auto-repeat while held, the page box strip (CPageListWnd), the voice menu and the rulers
// button. It is the view's ViewFooter and keeps itself in step with the engine document of the view's
// document. Left to right: rulers, voice menu, the page group, the measure group, the page strip.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QString>
#include <QWidget>

#include "app/shell/command_target.h"
#include "app/shell/view_services.h"

class CKvDoc;
class QLabel;
class QLineEdit;
class QMenu;

namespace partivona {

class CBitmapButton;
class CDravelView;
class CMenuButtonCtrl;
class CPageListWnd;

// Controls and commands of the footer.
inline constexpr CommandId IDC_FIRST_PAGE = 50010;
inline constexpr CommandId IDC_PREV_PAGE = 50008;
inline constexpr CommandId IDC_NEXT_PAGE = 50011;
inline constexpr CommandId IDC_LAST_PAGE = 50013;
inline constexpr CommandId IDC_FIRST_MEAS = 50016;
inline constexpr CommandId IDC_PREV_MEAS = 50014;
inline constexpr CommandId IDC_NEXT_MEAS = 50017;
inline constexpr CommandId IDC_LAST_MEAS = 50019;
inline constexpr CommandId IDC_RULERS = 50020;
inline constexpr CommandId IDC_VOICE_MENU = 50032;
inline constexpr CommandId IDC_PAGE_BOX = 50033;
inline constexpr CommandId IDC_MEAS_BOX = 50038;
inline constexpr CommandId IDC_VOICE_LABEL = 50039;
inline constexpr CommandId ID_VOICE_FIRST = 256;  // 256 + v: voice v (0: every voice)
inline constexpr CommandId ID_VOICE_LAST = 264;
inline constexpr CommandId ID_FOOTER_RULERS_VIEW = 288;
inline constexpr CommandId ID_FOOTER_RULER_MODE1 = 289;
inline constexpr CommandId ID_FOOTER_RULER_MODE2 = 290;
inline constexpr int kRepeatTimerId = 1;
inline constexpr int kRepeatFirstMs = 200;
inline constexpr int kRepeatFasterMs = 100;
inline constexpr int kRepeatFastestMs = 50;

// The text of voice v: string 62068 for 0, string 62069 with v for 1..8.
std::string VoiceLabel(int v);
// A typed box number read as a decimal integer: blanks, a sign, digits; anything else ends it; no digits
// give 0; values beyond the 32-bit range are clamped.
long long ParseBoxNumber(const QString& text);
// How many measures the multi-measure rests before measure index current of the first staff of the first
// system stand for beyond themselves (a rest of k measures adds k - 1).
int MultiRestOffset(CKvDoc& doc, int current);

// The auto-repeat timer of the held step buttons (timer 1 of the footer).
class RepeatTimer {
public:
    virtual ~RepeatTimer() = default;
    // (Re)starts with that interval; onTick runs at every tick.
    virtual void Start(int ms) = 0;
    virtual void Kill() = 0;
    std::function<void()> onTick;
};
std::unique_ptr<RepeatTimer> makeQtRepeatTimer(QObject* owner);

struct DocServices;
// Every score view gets a CViewFooter.
void registerViewFooter(DocServices& services);

class CViewFooter : public QWidget, public ViewFooter {
public:
    explicit CViewFooter(CDravelView& view);
    ~CViewFooter() override;

    // ViewFooter.
    QWidget* widget() override { return this; }
    int PageListRight() const override;
    void Refresh() override { Refresh(true); }
    bool HasFocus() const override;
    void GoToPage(int delta) override;
    void GoToMeasure(long measure) override { JumpToMeasure(static_cast<int>(measure)); }
    void OnCommand(int id) override;
    void EnableNavigation(bool enable) override;
    bool JumpToPage(int n) override;

    void Refresh(bool repaint);
    bool JumpToMeasure(int n);
    void UpdateButtons();
    // The typed numbers: a box gets or loses the focus.
    void OnMeasBoxSetFocus();
    void OnMeasBoxKillFocus();
    void OnPageBoxSetFocus();
    void OnPageBoxKillFocus();
    // Timer 1 of the auto-repeat.
    void OnTimer();
    void SetRepeatTimer(std::unique_ptr<RepeatTimer> timer);

    // The engine document of the view's document; null without one.
    CKvDoc* engineDoc() const;
    CDravelView& view() const { return m_pView; }
    CBitmapButton* button(CommandId id) const;
    CMenuButtonCtrl* voiceButton() const { return m_btnVoice; }
    QMenu* voiceMenu() const { return m_menuVoice.get(); }
    QLineEdit* pageBox() const { return m_editPage; }
    QLineEdit* measBox() const { return m_editMeas; }
    QLabel* voiceLabel() const { return m_staticVoice; }
    CPageListWnd* pageList() const { return m_wndPageList; }
    int voiceCommand() const { return m_nVoiceCmd; }
    bool buttonHeld() const { return m_bButtonHeld != 0; }
    int repeatTicks() const { return m_nRepeatTicks; }
    // The shown measure number (1-based, multi-measure rests counted as their measures).
    int shownMeasure() const { return m_nShownMeas; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnInitDialog();
    void LayoutControls();
    void OnVoice(CommandId id);
    void OnRulers();
    void stepPage(int delta);
    void stepMeasure(int delta);
    void repaintRulers();
    void refreshBoxes();
    bool viewReady() const;
    struct Position {
        int offset = 0;
        int measure = -1;  // current measure index
        int page = 0;      // current page index
        int measures = 0;  // GetMeasCount(-1, 1)
        int pages = 0;
    };
    Position position() const;

    // Shown measure number, shown page number, measure count, page count.
    std::int32_t m_nShownMeas = -1;
    std::int32_t m_nShownPage = -1;
    std::int32_t m_nMeasCount = -1;
    std::int32_t m_nPageCount = -1;
    std::unique_ptr<QMenu> m_menuVoice;
    CDravelView& m_pView;
    CommandId m_nVoiceCmd = ID_VOICE_FIRST;
    std::int32_t m_nRepeatTicks = 0;
    std::int32_t m_bButtonHeld = 0;
    // The page the view last showed for the footer (the repaint at a page change).
    std::int32_t m_nViewPage = 0;
    CPageListWnd* m_wndPageList = nullptr;  // child widgets
    QLabel* m_staticVoice = nullptr;
    std::array<CBitmapButton*, 9> m_buttons{};
    CMenuButtonCtrl* m_btnVoice = nullptr;
    QLineEdit* m_editPage = nullptr;
    QLineEdit* m_editMeas = nullptr;
    QString m_strMeasText = QStringLiteral("1/15");
    QString m_strPageText = QStringLiteral("1/1");
    QString m_strVoiceLabel;
    std::unique_ptr<RepeatTimer> m_timer;
};

}  // namespace partivona
