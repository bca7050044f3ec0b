#include "prompts.h"

#include <QFileDialog>
#include <QMessageBox>

bool MessageBoxPrompts::ask(QWidget* parent, const QString& caption, const QString& text) {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
}

void MessageBoxPrompts::tell(QWidget* parent, Icon icon, const QString& caption,
                             const QString& text) {
    QMessageBox box(icon == Icon::Error ? QMessageBox::Critical : QMessageBox::Information, caption,
                    text, QMessageBox::Ok, parent);
    // A message may quote the log ("<B>2024" as a date): shown as it is, never
    // taken for markup, which would also run its lines together.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

void DialogFileChooser::prepare(QFileDialog& dialog, const QString& current,
                                std::span<const kmv::form::FileFilter> filters,
                                std::size_t selected) {
    // Qt's own dialog: a desktop's dialog may show other texts for the
    // entries, or match their patterns in one letter case only. This one
    // shows each entry's text alone (the pattern goes in the brackets it
    // hides) and matches names in any letter case.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    QStringList entries;
    for (const kmv::form::FileFilter& filter : filters) {
        entries.append(
            QString::fromUtf8(filter.label.data(), static_cast<qsizetype>(filter.label.size())) +
            QStringLiteral(" (") +
            QString::fromUtf8(filter.pattern.data(),
                              static_cast<qsizetype>(filter.pattern.size())) +
            QStringLiteral(")"));
    }
    dialog.setNameFilters(entries);
    if (selected < static_cast<std::size_t>(entries.size())) {
        dialog.selectNameFilter(entries[static_cast<qsizetype>(selected)]);
    }
    if (!current.isEmpty()) {
        dialog.selectFile(current);
    }
}

std::optional<QString> DialogFileChooser::openFile(QWidget* parent, const QString& current,
                                                   std::span<const kmv::form::FileFilter> filters,
                                                   std::size_t selected) {
    // A fresh dialog each time, so it always opens on the filter it is given.
    QFileDialog dialog(parent);
    prepare(dialog, current, filters, selected);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}
