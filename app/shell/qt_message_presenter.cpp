/*
 * Turns a message's style bits into a QMessageBox, runs it modally and translates the clicked
 * button back into the system's answer code. Both directions go through one table of button and
 * answer pairs, so a button newly offered by a box needs its row there as well. defaultAnswer
 * picks the preselected button and also supplies the result when the box ends without a standard
 * button.
 */
#include "app/shell/qt_message_presenter.h"

#include <array>

#include <QApplication>

namespace partivona {
namespace {

using namespace platform::ui;

struct ButtonAnswer {
    QMessageBox::StandardButton button;
    int answer;
};

constexpr std::array<ButtonAnswer, 7> kAnswers = {{
    {QMessageBox::Ok, IDOK},
    {QMessageBox::Cancel, IDCANCEL},
    {QMessageBox::Abort, IDABORT},
    {QMessageBox::Retry, IDRETRY},
    {QMessageBox::Ignore, IDIGNORE},
    {QMessageBox::Yes, IDYES},
    {QMessageBox::No, IDNO},
}};

// An answer without a row becomes Ok, which may not be among the box's buttons.
QMessageBox::StandardButton buttonOf(int answer) {
    for (const ButtonAnswer& a : kAnswers)
        if (a.answer == answer) return a.button;
    return QMessageBox::Ok;
}

}  // namespace

int answerOf(QMessageBox::StandardButton button) {
    for (const ButtonAnswer& a : kAnswers)
        if (a.button == button) return a.answer;
    return IDCANCEL;
}

void configureMessageBox(QMessageBox& box, const Message& message) {
    box.setWindowTitle(QString::fromStdString(message.caption));
    box.setText(QString::fromStdString(message.text));
    switch (message.style & MB_ICONMASK) {
    case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    QMessageBox::StandardButtons buttons;
    switch (message.style & MB_TYPEMASK) {
    case MB_OKCANCEL: buttons = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MB_ABORTRETRYIGNORE: buttons = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
    case MB_YESNOCANCEL: buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MB_YESNO: buttons = QMessageBox::Yes | QMessageBox::No; break;
    case MB_RETRYCANCEL: buttons = QMessageBox::Retry | QMessageBox::Cancel; break;
    default: buttons = QMessageBox::Ok; break;
    }
    box.setStandardButtons(buttons);
    // The buttons must be in the box by now: Qt looks the default up among them and ignores one it
    // doesn't find.
    box.setDefaultButton(buttonOf(defaultAnswer(message.style)));
    // Closing the box answers Cancel where it has one, else its default (as the system's boxes do).
    if (buttons & QMessageBox::Cancel) box.setEscapeButton(QMessageBox::Cancel);
    else box.setEscapeButton(buttonOf(defaultAnswer(message.style)));
}

int QtMessagePresenter::present(const Message& message) {
    // With no active window the parent is null and the box stands on its own.
    QMessageBox box(QApplication::activeWindow());
    configureMessageBox(box, message);
    box.exec();
    // standardButton gives NoButton when no standard button was clicked, so this case is answered
    // before the table lookup, which would turn it into Cancel.
    const auto clicked = box.standardButton(box.clickedButton());
    if (clicked == QMessageBox::NoButton) return defaultAnswer(message.style);
    return answerOf(clicked);
}

// Qt has one beep for every type.
void QtMessagePresenter::beep(std::uint32_t) { QApplication::beep(); }

}  // namespace partivona
