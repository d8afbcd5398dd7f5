// CDlgRtmSel (dialog 273): the modeless rhythm-pattern picker. The user chooses a pattern group and one of
// its patterns; the choice goes into the global rhythm drag template, and the pattern is heard through a
// private preview document, at once on the play button or after the selection has rested.
// RhythmPickerHost carries what it needs of the frame, its play control, its clock and its timers; the
// program connects it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "engine/harmony/rtm_data.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QTimer;

namespace platform {
class Clock;
}

namespace partivona {

struct DocServices;
class ScorePlayControl;

// Numbered timers of a window: set (again) to call fire every ms milliseconds until killed.
class DialogTimer {
public:
    virtual ~DialogTimer() = default;
    virtual void SetTimer(int id, int ms, std::function<void()> fire) = 0;
    virtual void KillTimer(int id) = 0;
};

// Qt timers, one per id.
class QtDialogTimer final : public DialogTimer {
public:
    explicit QtDialogTimer(QObject& owner) : owner_(&owner) {}
    ~QtDialogTimer() override;
    void SetTimer(int id, int ms, std::function<void()> fire) override;
    void KillTimer(int id) override;

private:
    QObject* owner_;
    std::vector<std::pair<int, QTimer*>> timers_;
};

// The document the preview plays in.
class RhythmPreviewDocument {
public:
    virtual ~RhythmPreviewDocument() = default;
    // Reads a score file of the type (3: native); 1 or 0.
    virtual int ReadScoreFromPath(const std::string& path, int type) = 0;
    // Gives the sequencer the pattern, the play control and its output device, and queues the pattern's
    // channel volumes at measure 0, time 0.
    virtual void PrepareRhythm(const CRtmData& data, ScorePlayControl* control, int outputPort) = 0;
    virtual void PlayScore(int mode) = 0;
    // Clears the document's playing flag.
    virtual void ClearPlaying() = 0;
};

struct RhythmPickerHost {
    platform::Clock* clock = nullptr;  // null: the steady clock
    // The window's timers; null: Qt timers of the picker.
    std::function<std::unique_ptr<DialogTimer>(QObject& owner)> makeTimer;
    std::function<std::unique_ptr<RhythmPreviewDocument>()> makePreviewDocument;
    // The frame's play control and its output device.
    std::function<ScorePlayControl*()> playControl = [] { return nullptr; };
    std::function<int()> outputPort = [] { return -1; };
    // Ends a score's playback before the preview: the playing document stopped, the playing flag and the
    // frame's record of the playing document cleared.
    std::function<void()> stopScorePlayback = [] {};
    // The rhythm template's names (group, pattern name, pattern file; empty for none).
    std::function<void(const std::string&, const std::string&, const std::string&)> setTemplate =
        [](const std::string&, const std::string&, const std::string&) {};
    // Hides the active score view's rhythm ghost, remembering where it was; true when a view was found.
    // Then draws it again where it was.
    std::function<bool()> hideGhost = [] { return false; };
    std::function<void()> showGhost = [] {};
    // Hides every symbol ghost of the active score view.
    std::function<void()> hideGhosts = [] {};
    // Edit mode 2 and the rhythm tool (group 6, button 21) on the active score document.
    std::function<void()> chooseRhythmTool = [] {};
    std::function<void(const std::string&)> message = [](const std::string&) {};
    std::function<void()> activateFrame = [] {};
    std::function<bool(QKeyEvent&)> frameKey = [](QKeyEvent&) { return false; };
    std::function<void()> help = [] {};
};

// The preview score's path: the current folder, the group folder (string 120) and the file (string 148).
std::string RhythmPreviewPath();

class CDlgRtmSel : public QDialog {
public:
    static constexpr int IDD = 273;
    static constexpr int IDC_PATTERNS = 1256;
    static constexpr int IDC_GROUPS = 1257;
    static constexpr int IDC_AUTO_PREVIEW = 1271;
    static constexpr int IDC_PLAY = 1412;
    static constexpr int IDC_STOP = 1434;
    static constexpr int kHelpContext = 5;
    static constexpr int kPreviewTimer = 100;
    static constexpr int kIdleMs = 1000;
    static constexpr int kRestMs = 500;
    static constexpr int kPreviewVolume = 50;
    static constexpr std::uint32_t kPreviewFileStringId = 148;
    static constexpr std::uint32_t kReadErrorStringId = 62129;

    CDlgRtmSel(RhythmPickerHost host, QWidget* parent);
    ~CDlgRtmSel() override;

    // The frame clears it once the picker is made; activations before are ignored.
    void ClearActivationSuppress() { m_bSuppressActivate = 0; }

    void OnPlayPreview();
    void OnStopPreview();
    void OnTimer(int id);
    // Milliseconds of the host's clock.
    std::uint32_t GetTickCount() const;

    QListWidget* patternList() const { return m_listRtm; }
    QComboBox* groupBox() const { return m_comboGroup; }
    QCheckBox* autoPreview() const { return m_checkAuto; }
    QPushButton* playButton() const { return play_; }
    QPushButton* stopButton() const { return stop_; }
    const std::string& groupName() const { return m_strGroupName; }
    const std::string& patternName() const { return m_strRtmName; }
    bool previewLoaded() const { return m_bPreviewLoaded != 0; }
    static int previewPlaying() { return s_bPreviewPlaying; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateData();
    void OnSelchangeRtmList();
    void OnSelchangeGroupCombo();
    void takePattern();

    RhythmPickerHost host_;
    QListWidget* m_listRtm = nullptr;
    QComboBox* m_comboGroup = nullptr;
    QCheckBox* m_checkAuto = nullptr;
    QPushButton* play_ = nullptr;
    QPushButton* stop_ = nullptr;
    std::string m_strRtmName;
    int m_bAutoPreview = 1;
    std::string m_strGroupName;
    int m_bPreviewLoaded = 0;
    std::unique_ptr<RhythmPreviewDocument> m_pPreviewDoc;
    std::unique_ptr<CRtmData> m_pRtmData;
    int m_bSuppressActivate = 1;
    std::unique_ptr<DialogTimer> timer_;
    std::uint32_t lastChange_ = 0;
    bool ready_ = false;

    static inline int s_bPreviewPlaying = 0;
};

// Installs the picker's factory on the frame services (the frame getter gives the main frame).
class CMainFrame;
void registerRhythmPicker(DocServices& services, std::function<CMainFrame*()> frame);

}  // namespace partivona
