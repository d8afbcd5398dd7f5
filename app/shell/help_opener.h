// Help: topics are pages of the resource bundle, opened in the desktop's browser. The opener is injected so
// that tests record what would open.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace platform::ui {
class ResourceBundle;
}

namespace partivona {

// Help topics the program opens.
inline constexpr const char* kHelpContentsTopic = "partivona.htm";
inline constexpr const char* kHelpPartPanelTopic = "win_staffset.htm";
inline constexpr const char* kHelpChordSelectTopic = "win_chordSelect.htm";
inline constexpr const char* kHelpRhythmSelectTopic = "win_rhythmselect.htm";

class HelpOpener {
public:
    virtual ~HelpOpener() = default;
    // Shows a topic; owner is the window the help belongs to (may be null). False when it cannot be shown.
    virtual bool open(const std::string& topic, QWidget* owner) = 0;
};

// Copies the bundle's help pages into a folder (once per process and folder) and opens the topic's page
// with the desktop's handler for local files.
class BundleHelpOpener : public HelpOpener {
public:
    BundleHelpOpener(const platform::ui::ResourceBundle& bundle, std::string folder);
    bool open(const std::string& topic, QWidget* owner) override;

private:
    bool extract();

    const platform::ui::ResourceBundle& bundle_;
    std::string folder_;
    bool extracted_ = false;
};

// A dialog that shows its own help when F1 is pressed in it (the dialog's help command).
class ContextHelpTarget {
public:
    virtual ~ContextHelpTarget() = default;
    virtual void OnHelpCommand() = 0;
};

class RecordingHelpOpener : public HelpOpener {
public:
    bool open(const std::string& topic, QWidget*) override {
        topics.push_back(topic);
        return true;
    }
    std::vector<std::string> topics;
};

}  // namespace partivona
