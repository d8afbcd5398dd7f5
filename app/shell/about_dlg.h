// CAboutDlg (dialog 20100): the product line, the text of string 62170 and the date and time of the program
// file, drawn in the system font at fixed places of the dialog, above its OK button. It opens and closes
// without an animation.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include <QDialog>

class QPushButton;

namespace partivona {

// The stamp when the program file cannot be read.
inline constexpr const char* kFallbackStamp = "2007/12/31,12:00 ";
inline constexpr const char* kAboutProductLine = "Sheet Music Recognition Partivona 2.1";

// "%Y/%m/%d,%H:%M " of a time in local time.
std::string FormatStamp(std::time_t when);
// The stamp of a file's modification time; the fixed stamp when its status cannot be read.
std::string FileStamp(const std::string& path);

class CAboutDlg : public QDialog {
public:
    // programFile: the file whose time the box shows.
    CAboutDlg(const std::string& programFile, QWidget* parent);

    const std::string& stamp() const { return stamp_; }
    const std::string& stampLabel() const { return label_; }
    QPushButton* okButton() const { return ok_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string stamp_;
    std::string label_;
    QPushButton* ok_;
};

}  // namespace partivona
