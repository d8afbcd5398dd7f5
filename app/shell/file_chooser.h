// File dialogs through one interface, so that tests answer them. Requests carry the system's filter
// strings ("Scores (*.zmf)|*.zmf|All files (*.*)|*.*||"); patterns match names in any case, as the file
// types are told apart in any case.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include <QStringList>

class QFileDialog;
class QWidget;

namespace partivona {

struct FileRequest {
    enum class Mode { Open, OpenMany, Save };
    Mode mode = Mode::Open;
    std::string title;          // empty: the dialog's own
    std::string filter;         // the system's form, '|'-separated pairs
    int filterIndex = 0;        // 0-based pair shown first
    std::string defaultExtension;  // without the dot; added to a name typed without one
    std::string folder;         // where the dialog starts; empty: its own choice
    std::string fileName;       // proposed name (Save)
    bool overwritePrompt = false;
    int* chosenFilter = nullptr;  // when given, receives the 0-based pair the dialog ended on
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen paths (absolute); empty when cancelled.
    virtual std::vector<std::string> choose(const FileRequest& request, QWidget* parent) = 0;
};

// Qt's own (non-native) file dialog.
class QtFileChooser : public FileChooser {
public:
    std::vector<std::string> choose(const FileRequest& request, QWidget* parent) override;
};

// Answers from a queue (an empty answer is a cancel) and keeps every request.
class RecordingFileChooser : public FileChooser {
public:
    std::vector<std::string> choose(const FileRequest& request, QWidget* parent) override;

    std::vector<FileRequest> requests;
    std::deque<std::vector<std::string>> answers;
    std::deque<int> chosenFilters;  // the pair each answer ends on (the request's own when none is queued)
};

// The name filters of a filter string, as the dialog shows them ("Scores (*.zmf)"), one per pair.
QStringList nameFiltersOf(const std::string& filter);
// Sets up a dialog for the request: mode, filters (matched in any case), folder, name, extension.
void configureFileDialog(QFileDialog& dialog, const FileRequest& request);

}  // namespace partivona
