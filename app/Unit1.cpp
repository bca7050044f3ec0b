#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QUrl>
#include <cmath>
#include <cstdint>
#include <utility>

#if KMV_HAVE_XCB
#include <xcb/xcb.h>
#include <QGuiApplication>
#endif

#include "engine_text.h"
#include "form/match_options.h"
#include "match_options_dialog.h"

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      prompts_(std::make_unique<MessageBoxPrompts>()),
      chooser_(std::make_unique<DialogFileChooser>()),
      reportOpener_([](const QString& path) {
          return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
      }) {
    buildControls();
    buildContextMenu();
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

void TForm1::setReportOpener(std::function<bool(const QString& path)> opener) {
    reportOpener_ = std::move(opener);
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

void TForm1::PreviewClick() {
    previewPressed(QFile::encodeName(Edit1->text()).toStdString());
}

void TForm1::MatchOptionsClick() {
    if (!matchOptionsEnabled() || optionsDialog_) {
        return;
    }
    optionsDialog_ = new MatchOptionsDialog(this);
    optionsDialog_->setRule(matchOptions());
    connect(optionsDialog_, &QDialog::finished, this, [this, dialog = optionsDialog_](int result) {
        if (result == QDialog::Accepted) {
            setMatchOptions(dialog->rule());
        }
        dialog->deleteLater();
    });
    // Modal to this window only, without an event loop of its own.
    optionsDialog_->open();
}

MatchOptionsDialog* TForm1::matchOptionsDialog() const {
    return optionsDialog_;
}

void TForm1::buildContextMenu() {
    previewAction_ = new QAction(fromEngine(kmv::form::kPreviewEntry), this);
    // Queued: the preview handles events while it goes on, which must not
    // happen inside the menu's own handling of the click or key.
    connect(previewAction_, &QAction::triggered, this, &TForm1::PreviewClick, Qt::QueuedConnection);
    matchOptionsAction_ = new QAction(fromEngine(kmv::form::kMatchOptionsEntry), this);
    matchOptionsAction_->setToolTip(fromEngine(kmv::form::kMatchOptionsTip));
    connect(matchOptionsAction_, &QAction::triggered, this, &TForm1::MatchOptionsClick);
    contextMenu_ = new QMenu(this);
    contextMenu_->setToolTipsVisible(true);
    contextMenu_->addAction(previewAction_);
    contextMenu_->addAction(matchOptionsAction_);
    connect(contextMenu_, &QMenu::aboutToShow, this, &TForm1::enableEntries);
    // The edit fields make their standard menus anew each time, as their
    // children; our entries go under those, after a separator.
    editMenuParents_[0] = Edit1;
    editMenuParents_[1] = SpinEdit1->findChild<QLineEdit*>();
    for (QWidget* parent : editMenuParents_) {
        if (parent) {
            parent->installEventFilter(this);
        }
    }
}

void TForm1::enableEntries() {
    previewAction_->setEnabled(previewEnabled());
    matchOptionsAction_->setEnabled(matchOptionsEnabled());
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
    // Every control without a menu of its own passes the event up to here.
    if (!QApplication::activePopupWidget()) {
        contextMenu_->popup(event->globalPos());
    }
    event->accept();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    // The Menu key and Shift+F10 open the focused control's menu, as a right
    // click on it does. Some platforms send the Menu key's menu event
    // themselves: with a menu open already, the key opens no second one.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool menuKey = (event->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
                         (event->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
    if (!menuKey) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!QApplication::activePopupWidget()) {
        QWidget* control = widgetOf(focusedControl());
        contextMenuByKey(control ? control : this);
    }
}

void TForm1::contextMenuByKey(QWidget* widget) {
    const QPoint at(widget->width() / 2, widget->height() / 2);
    if (widget == Edit1 || widget == SpinEdit1) {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &event);
        return;
    }
    contextMenu_->popup(widget->mapToGlobal(at));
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
    // A standard menu is watched from its birth as an edit field's child;
    // once its entries come in it is a whole QMenu, and ours are added when
    // it shows, below all of them.
    if (event->type() == QEvent::ChildAdded &&
        (watched == editMenuParents_[0] || watched == editMenuParents_[1])) {
        static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
        return false;
    }
    // A disabled control gets no menu event; a run disables some, and the
    // window's menu must still show there (with its entries disabled). The
    // controls a run disables all have this filter: the path box for its
    // menu, the buttons for Enter.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
        !static_cast<QWidget*>(watched)->isEnabled() &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        if (!QApplication::activePopupWidget()) {
            contextMenu_->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        }
        return true;
    }
    if (event->type() == QEvent::ActionAdded) {
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            menu->removeEventFilter(this);
            connect(menu, &QMenu::aboutToShow, this, [this, menu] {
                if (!menu->actions().contains(previewAction_)) {
                    menu->setToolTipsVisible(true);
                    menu->addSeparator();
                    menu->addAction(previewAction_);
                    menu->addAction(matchOptionsAction_);
                }
                enableEntries();
            });
        }
        return false;
    }
    // Enter presses the focused button, as Space does (and as it does in a
    // Windows dialog); Qt's buttons take it only as the default button.
    if ((watched == Button1 || watched == Button4 || watched == Button2) &&
        event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & ~Qt::KeypadModifier)) {
            static_cast<QPushButton*>(watched)->click();
            return true;
        }
    }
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

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setX11IconName();
}

void TForm1::setX11IconName() {
#if KMV_HAVE_XCB
    // Qt sets only the newer icon-name property (from windowIconText); task
    // bars that read the older one would show the whole caption.
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) {
        return;
    }
    const QByteArray name = windowIconText().toLatin1();
    xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(winId()), XCB_ATOM_WM_ICON_NAME, XCB_ATOM_STRING,
                        8, static_cast<std::uint32_t>(name.size()), name.constData());
    xcb_flush(x11->connection());
#endif
}

void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    keepOnScreen();
}

void TForm1::keepOnScreen() {
    // The place is drawn for 96 pixels per inch; at a larger scale, or on a
    // small screen, it may leave Start and Browse off the screen. Placed
    // before the window is shown, as window managers expect; the frame is
    // known only once the window manager has framed the window, which Qt may
    // learn late or never: until then a frame as the style draws one stands
    // for it. A move by the user after that is left alone.
    if (placed_ || !screen()) {
        return;
    }
    QRect frame = frameGeometry();
    const bool frameKnown = isVisible() && frame != geometry();
    if (isVisible() && !frameKnown) {
        return;
    }
    if (!frameKnown) {
        const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
        const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        frame.adjust(0, 0, 2 * border, title + border);
    }
    QRect work = screen()->availableGeometry();
    if (devicePixelRatioF() != std::floor(devicePixelRatioF())) {
        // At a fractional scale the frame and the area are rounded to whole
        // scaled pixels, which can put the frame's far edge up to one past
        // the area's.
        work.adjust(0, 0, -1, -1);
    }
    const kmv::form::layout::Rect kept =
        kmv::form::layout::keptOnScreen({frame.x(), frame.y(), frame.width(), frame.height()},
                                        {work.x(), work.y(), work.width(), work.height()});
    placed_ = frameKnown;
    if (kept.left != frame.x() || kept.top != frame.y()) {
        move(kept.left, kept.top);
    }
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

bool TForm1::openReport(const std::string& path) {
    return reportOpener_(fromEngine(path));
}
