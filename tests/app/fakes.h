// Stand-ins for the window's boxes and file dialog: they record what the
// window showed and answer from a script.
#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

#include "Unit1.h"

// A log in a folder of its own, gone with the test.
struct LogDir {
    QTemporaryDir dir;
    QString log;
    explicit LogDir(const QByteArray& content, const QString& name = "Contest.ADI")
        : log(dir.filePath(name)) {
        QFile file(log);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(content);
        }
    }
    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    bool has(const char* name) const { return QFile::exists(path(name)); }
    // The report "Preview and report..." writes beside the default log.
    QString report() const { return path("Contest_report.html"); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }
};

struct ShownBox {
    QString kind;  // "question", "error" or "information"
    QString caption;
    QString text;
};

struct BoxScript {
    QList<ShownBox> shown;
    QList<bool> answers;  // for questions, in order; No when none is left
    std::function<void()> onShow;
};

class ScriptedPrompts final : public Prompts {
  public:
    explicit ScriptedPrompts(BoxScript& script) : script_(script) {}
    bool ask(QWidget*, const QString& caption, const QString& text) override {
        script_.shown.append({QStringLiteral("question"), caption, text});
        if (script_.onShow) {
            script_.onShow();
        }
        return !script_.answers.isEmpty() && script_.answers.takeFirst();
    }
    void tell(QWidget*, Icon icon, const QString& caption, const QString& text) override {
        script_.shown.append(
            {icon == Icon::Error ? QStringLiteral("error") : QStringLiteral("information"), caption,
             text});
        if (script_.onShow) {
            script_.onShow();
        }
    }

  private:
    BoxScript& script_;
};

struct DialogScript {
    QList<std::optional<QString>> answers;  // nothing = Cancel
    QStringList currents;
    QList<QStringList> labels;  // the filter entries' texts, per dialog
    QList<QStringList> patterns;
    QList<int> selected;
};

class ScriptedChooser final : public FileChooser {
  public:
    explicit ScriptedChooser(DialogScript& script) : script_(script) {}
    std::optional<QString> openFile(QWidget*, const QString& current,
                                    std::span<const kmv::form::FileFilter> filters,
                                    std::size_t selected) override {
        script_.currents.append(current);
        QStringList labels, patterns;
        for (const kmv::form::FileFilter& filter : filters) {
            labels.append(QString::fromUtf8(filter.label.data(), qsizetype(filter.label.size())));
            patterns.append(
                QString::fromUtf8(filter.pattern.data(), qsizetype(filter.pattern.size())));
        }
        script_.labels.append(labels);
        script_.patterns.append(patterns);
        script_.selected.append(static_cast<int>(selected));
        return script_.answers.isEmpty() ? std::nullopt : script_.answers.takeFirst();
    }

  private:
    DialogScript& script_;
};

// A window wired to the scripts, with the split's pause skipped. Reports are
// never handed to a real browser: the paths asked for are recorded, and
// `browserStarts` answers.
struct Harness {
    BoxScript boxes;
    DialogScript dialogs;
    QStringList reportsOpened;
    bool browserStarts = true;
    std::unique_ptr<TForm1> form = std::make_unique<TForm1>();

    Harness() {
        form->setPrompts(std::make_unique<ScriptedPrompts>(boxes));
        form->setFileChooser(std::make_unique<ScriptedChooser>(dialogs));
        form->setReportOpener([this](const QString& path) {
            reportsOpened.append(path);
            return browserStarts;
        });
        form->setPausing(false);
    }
};

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The call signs of a file's records (or pair lines), in file order.
inline QStringList callsIn(const QString& path) {
    static const QRegularExpression call(QStringLiteral("<CALL:\\d+>([^ <\\r\\n]+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    QStringList calls;
    auto it = call.globalMatch(QString::fromLatin1(readAll(path)));
    while (it.hasNext()) {
        calls.append(it.next().captured(1));
    }
    return calls;
}
