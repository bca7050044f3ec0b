// The window's modal boxes and its file dialog, each behind a small interface
// so that tests can answer them without a person at the screen.
#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <span>

#include "form/form_rules.h"

class QFileDialog;
class QWidget;

class Prompts {
  public:
    using Icon = kmv::form::BoxIcon;

    virtual ~Prompts() = default;

    // A Yes/No question with Yes as the default: true when Yes is chosen.
    virtual bool ask(QWidget* parent, const QString& caption, const QString& text) = 0;
    // A box with one OK button.
    virtual void tell(QWidget* parent, Icon icon, const QString& caption, const QString& text) = 0;
};

class FileChooser {
  public:
    virtual ~FileChooser() = default;

    // Shows an open dialog holding `current` in its name box, on the filter
    // `filters[selected]`. The chosen full path, or nothing when cancelled.
    virtual std::optional<QString> openFile(QWidget* parent, const QString& current,
                                            std::span<const kmv::form::FileFilter> filters,
                                            std::size_t selected) = 0;
};

// QMessageBox, application-modal.
class MessageBoxPrompts final : public Prompts {
  public:
    bool ask(QWidget* parent, const QString& caption, const QString& text) override;
    void tell(QWidget* parent, Icon icon, const QString& caption, const QString& text) override;
};

// QFileDialog; the named file need not exist.
class DialogFileChooser final : public FileChooser {
  public:
    std::optional<QString> openFile(QWidget* parent, const QString& current,
                                    std::span<const kmv::form::FileFilter> filters,
                                    std::size_t selected) override;

    // Sets up `dialog` as openFile shows it.
    static void prepare(QFileDialog& dialog, const QString& current,
                        std::span<const kmv::form::FileFilter> filters, std::size_t selected);
};
