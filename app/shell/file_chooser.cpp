/*
 * Turns a FileRequest into a file dialog and the outcome back into paths. QtFileChooser sets its
 * dialog up through configureFileDialog(), which has nameFiltersOf() rewrite the system's filter
 * string as Qt name filters. RecordingFileChooser opens no dialog: it keeps the request and takes
 * its answer from queues. Both leave the request's chosenFilter target untouched when the choice
 * is cancelled.
 */
#include "app/shell/file_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>

namespace partivona {

// Filters keep the order of the pairs, so a 0-based pair number is also an index into the result.
// "Scores (*.zmf)|*.zmf;*.zmk||" splits into four parts, the last two empty, and gives the single
// filter "Scores (*.zmf *.zmk)".
QStringList nameFiltersOf(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (description.isEmpty() || patterns.isEmpty()) break;  // the closing "||"
        // The dialog reads the patterns from the last parenthesised group: the description's own goes.
        static const QRegularExpression trailingGroup(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
        description.remove(trailingGroup);
        QStringList cleaned;
        for (const QString& pattern : patterns) cleaned << pattern.trimmed();
        filters << description + QStringLiteral(" (") + cleaned.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

void configureFileDialog(QFileDialog& dialog, const FileRequest& request) {
    // Set before the other properties, since Qt wants this option settled before the dialog is
    // configured.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    switch (request.mode) {
    case FileRequest::Mode::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileRequest::Mode::OpenMany:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileRequest::Mode::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt asks before overwriting by default, so a request without overwritePrompt has to
        // switch the question off.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
        break;
    }
    if (!request.title.empty()) dialog.setWindowTitle(QString::fromStdString(request.title));
    const QStringList filters = nameFiltersOf(request.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (request.filterIndex >= 0 && request.filterIndex < filters.size())
            dialog.selectNameFilter(filters[request.filterIndex]);
    }
    // Names match the patterns in any case ("A.ZMF" is a score like "a.zmf").
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (!request.folder.empty()) dialog.setDirectory(QString::fromStdString(request.folder));
    // The name follows the folder, so that a bare name is proposed inside that folder.
    if (!request.fileName.empty()) dialog.selectFile(QString::fromStdString(request.fileName));
    if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
}

std::vector<std::string> QtFileChooser::choose(const FileRequest& request, QWidget* parent) {
    QFileDialog dialog(parent);
    configureFileDialog(dialog, request);
    std::vector<std::string> paths;
    if (dialog.exec() != QDialog::Accepted) return paths;
    for (const QString& file : dialog.selectedFiles()) paths.push_back(QDir::cleanPath(file).toStdString());
    // The index is found by text, so two pairs that read the same report the earlier one.
    if (request.chosenFilter) *request.chosenFilter = static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
    return paths;
}

std::vector<std::string> RecordingFileChooser::choose(const FileRequest& request, QWidget*) {
    requests.push_back(request);
    if (answers.empty()) return {};
    std::vector<std::string> answer = std::move(answers.front());
    answers.pop_front();
    // A queued filter is used up even when the answer is a cancel, which keeps the two queues in
    // step. Once the answers have run out, the filter queue is not touched.
    const int filter = chosenFilters.empty() ? request.filterIndex : chosenFilters.front();
    if (!chosenFilters.empty()) chosenFilters.pop_front();
    if (request.chosenFilter && !answer.empty()) *request.chosenFilter = filter;
    return answer;
}

}  // namespace partivona
