#include "Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QUrl>
#include <utility>

#include "engine_text.h"

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      prompts_(std::make_unique<MessageBoxPrompts>()),
      chooser_(std::make_unique<DialogFileChooser>()) {
    buildControls();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    Edit1->clear();
    ProgressBar1->hide();
    statusPanel_->setText(fromEngine(kVersionText));
    statusLine() = kmv::form::StatusLine(kVersionText);
}

void TForm1::setPrompts(std::unique_ptr<Prompts> prompts) {
    prompts_ = std::move(prompts);
}

void TForm1::setFileChooser(std::unique_ptr<FileChooser> chooser) {
    chooser_ = std::move(chooser);
}

QString TForm1::statusText() const {
    return fromEngine(FormHost::statusLine().text());
}

void TForm1::Button1Click() {
    browsePressed();
}

void TForm1::Button4Click() {
    startRun(QFile::encodeName(Edit1->text()).toStdString());
}

void TForm1::Button2Click() {
    breakPressed();
}

QWidget* TForm1::widgetOf(kmv::form::Control control) const {
    for (const kmv::form::ControlRow& row : kmv::form::kControls) {
        if (row.control == control) {
            return findChild<QWidget*>(fromEngine(row.name), Qt::FindDirectChildrenOnly);
        }
    }
    return nullptr;
}

kmv::form::Control TForm1::focusedControl() {
    const QWidget* focused = focusWidget();
    for (const kmv::form::ControlRow& row : kmv::form::kControls) {
        const QWidget* widget = widgetOf(row.control);
        // The seconds field's focus sits in its line edit.
        if (focused && widget && (focused == widget || widget->isAncestorOf(focused))) {
            return row.control;
        }
    }
    return kmv::form::Control::None;
}

void TForm1::focusControl(kmv::form::Control control) {
    QWidget* widget = widgetOf(control);
    (widget ? widget : this)->setFocus(Qt::OtherFocusReason);
}

void TForm1::enableControl(kmv::form::Control control, bool enabled) {
    if (QWidget* widget = widgetOf(control)) {
        widget->setEnabled(enabled);
    }
}

std::optional<std::string> TForm1::chooseFile(const std::string& last) {
    if (const auto chosen = chooser_->openFile(this, fromEngine(last), kmv::form::kFileFilters,
                                               kmv::form::kFirstFilter)) {
        return QFile::encodeName(*chosen).toStdString();
    }
    return std::nullopt;
}

void TForm1::drawPath(std::string_view path) {
    Edit1->setText(fromEngine(path));
}

void TForm1::radioTabStops() {
    for (QRadioButton* radio : {RadioButton1, RadioButton2}) {
        radio->setFocusPolicy(radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == RadioButton1 || watched == RadioButton2) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down ||
                           key->key() == Qt::Key_Left || key->key() == Qt::Key_Right;
        if (arrow && !(key->modifiers() & ~Qt::KeypadModifier)) {
            QRadioButton* other = watched == RadioButton1 ? RadioButton2 : RadioButton1;
            if (other->isEnabled()) {
                other->setChecked(true);
                other->setFocus(Qt::TabFocusReason);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (mayClose()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!running() && data->hasUrls() && !data->urls().isEmpty() &&
        data->urls().constFirst().isLocalFile()) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    if (running() || !event->mimeData()->hasUrls() || event->mimeData()->urls().isEmpty()) {
        return;
    }
    const QUrl url = event->mimeData()->urls().constFirst();
    if (url.isLocalFile()) {
        Edit1->setText(url.toLocalFile());
        event->acceptProposedAction();
    }
}

void TForm1::drawBar(kmv::form::BarRange range) {
    if (ProgressBar1->maximum() != range.maximum) {
        ProgressBar1->setMaximum(range.maximum);
    }
    ProgressBar1->setValue(range.value);
}

void TForm1::drawBarVisible(bool visible) {
    ProgressBar1->setVisible(visible);
}

void TForm1::repaintBar() {
    if (ProgressBar1->isVisible()) {
        ProgressBar1->repaint();
    }
}

void TForm1::drawStatus(std::string_view text) {
    statusPanel_->setText(fromEngine(text));
}

void TForm1::repaintStatus() {
    statusPanel_->repaint();
}

void TForm1::drawBreakEnabled(bool enabled) {
    Button2->setEnabled(enabled);
}

void TForm1::handleEvents() {
    QApplication::processEvents();
}

bool TForm1::ask(std::string_view caption, std::string_view text) {
    return prompts_->ask(this, fromEngine(caption), fromEngine(text));
}

void TForm1::tell(kmv::form::Box box, std::string_view text) {
    prompts_->tell(this, box.icon, fromEngine(box.caption), fromEngine(text));
}

kmv::WindowSettings TForm1::readSettings() {
    return {SpinEdit1->text().toStdString(), RadioButton2->isChecked()};
}

void TForm1::closeWindow() {
    close();
}
