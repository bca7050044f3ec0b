#include "Unit1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QUrl>
#include <limits>
#include <utility>

namespace {

constexpr int kClientWidth = 417;
constexpr int kClientHeight = 140;

// Handling events after every line of a large log would cost more than the
// search itself; this often is enough to repaint and to see Break promptly.
constexpr std::chrono::milliseconds kEventsEvery{15};

QString fromEngine(std::string_view text) {
    return QFile::decodeName(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

const QString kTitle = fromEngine(kmv::form::kTitle);

// The layout was drawn for a narrow 8-point sans. The desktop's sans is
// usually wider: narrow it just enough that the longest captions fit their
// boxes, keeping its height.
QFont fitToLayout(QFont font, const QLabel& label1, const QLabel& label2,
                  const QRadioButton& radio2) {
    const QStyle* style = radio2.style();
    const int radioText = radio2.width() -
                          style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, &radio2) -
                          style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, &radio2);
    for (int stretch = 100; stretch >= 70; stretch -= 5) {
        font.setStretch(stretch);
        const QFontMetrics metrics(font);
        const QRect wrapped = metrics.boundingRect(QRect(0, 0, label2.width(), 1000),
                                                   Qt::TextWordWrap, label2.text());
        if (metrics.horizontalAdvance(label1.text()) <= label1.width() &&
            wrapped.height() <= label2.height() &&
            metrics.horizontalAdvance(radio2.text()) <= radioText) {
            break;
        }
    }
    return font;
}

QFont formFont(const QLabel& label1, const QLabel& label2, const QRadioButton& radio2) {
    QFont font(QStringLiteral("MS Sans Serif"), 8);
    if (QFontInfo(font).family() == font.family()) {
        return font;
    }
    font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(8);
    return fitToLayout(font, label1, label2, radio2);
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      prompts_(std::make_unique<MessageBoxPrompts>()),
      chooser_(std::make_unique<DialogFileChooser>()),
      eventsDue_(kEventsEvery) {
    buildControls();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::buildControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(fromEngine(kmv::form::caption()));
    setFixedSize(kClientWidth, kClientHeight);
    move(357, 205);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setAcceptDrops(true);

    Edit1 = new QLineEdit(this);
    Button1 = new QPushButton(QStringLiteral("Browse"), this);
    Button4 = new QPushButton(QStringLiteral("Start"), this);
    ProgressBar1 = new QProgressBar(this);
    Label1 = new QLabel(QStringLiteral("Source file:"), this);
    SpinEdit1 = new SecondsField(this);
    Label2 = new QLabel(QStringLiteral("Maximum time difference between two QSOs in sec"), this);
    StatusBar1 = new QStatusBar(this);
    RadioButton1 = new QRadioButton(this);
    RadioButton2 = new QRadioButton(QStringLiteral("No limit time between QSOs"), this);
    Button2 = new QPushButton(QStringLiteral("Break"), this);

    Edit1->setObjectName(QStringLiteral("Edit1"));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button4->setObjectName(QStringLiteral("Button4"));
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    Label1->setObjectName(QStringLiteral("Label1"));
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    Button2->setObjectName(QStringLiteral("Button2"));

    Label1->setGeometry(24, 8, 53, 13);
    Edit1->setGeometry(24, 24, 281, 21);
    Button1->setGeometry(320, 24, 75, 25);
    Button4->setGeometry(320, 56, 75, 49);
    ProgressBar1->setGeometry(0, 109, 417, 12);
    SpinEdit1->setGeometry(173, 58, 49, 22);
    StatusBar1->setGeometry(0, 121, 417, 19);
    Label2->setGeometry(40, 56, 123, 26);
    RadioButton1->setGeometry(24, 58, 17, 17);
    RadioButton2->setGeometry(24, 88, 169, 17);
    Button2->setGeometry(248, 56, 59, 49);
    setFont(formFont(*Label1, *Label2, *RadioButton2));

    // A dropped file replaces the path rather than being pasted into it as text.
    Edit1->setAcceptDrops(false);
    Button1->setAutoDefault(false);
    Button4->setAutoDefault(false);
    Button2->setAutoDefault(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFocusPolicy(Qt::NoFocus);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    RadioButton1->setChecked(true);
    Button2->setEnabled(false);
    // One group: Tab stops on the checked button only, an arrow key moves to
    // the other one and checks it.
    radioTabStops();
    connect(RadioButton1, &QRadioButton::toggled, this, &TForm1::radioTabStops);
    RadioButton1->installEventFilter(this);
    RadioButton2->installEventFilter(this);

    // One plain panel in the desktop's own status-bar font.
    StatusBar1->setFont(QApplication::font(StatusBar1));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFocusPolicy(Qt::NoFocus);
    statusPanel_ = new QLabel(StatusBar1);
    statusPanel_->setFont(StatusBar1->font());
    statusPanel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatusBar1->addWidget(statusPanel_, 1);

    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button4);
    setTabOrder(Button4, SpinEdit1);
    setTabOrder(SpinEdit1, RadioButton1);
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, Button2);
    Edit1->setFocus();

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
}

void TForm1::FormCreate() {
    Edit1->clear();
    ProgressBar1->hide();
    statusPanel_->setText(fromEngine(kVersionText));
    statusLine_ = kmv::form::StatusLine(kVersionText);
}

void TForm1::setPrompts(std::unique_ptr<Prompts> prompts) {
    prompts_ = std::move(prompts);
}

void TForm1::setFileChooser(std::unique_ptr<FileChooser> chooser) {
    chooser_ = std::move(chooser);
}

QString TForm1::statusText() const {
    return fromEngine(statusLine_.text());
}

void TForm1::Button1Click() {
    if (const auto chosen = chooser_->openFile(this, chosenFile_, kmv::form::kFileFilters,
                                               kmv::form::kFirstFilter)) {
        chosenFile_ = *chosen;
    }
    // A cancel puts back the last file chosen, even over a typed path.
    Edit1->setText(chosenFile_);
}

void TForm1::Button4Click() {
    // The run handles events at fixed points; a press of Start seen there
    // must not begin a second run over the same files.
    if (running_) {
        return;
    }
    const std::string source = QFile::encodeName(Edit1->text()).toStdString();
    if (!kmv::sourceSet(source)) {
        // Only the box: nothing greys out behind it, and the lists keep the
        // last run's calls.
        lastResult_ = kmv::Run(static_cast<kmv::Host&>(*this)).start(source);
        return;
    }
    running_ = true;
    statusLine_.runBegins();
    lockForRun(true);
    run_ = std::make_unique<kmv::Run>(static_cast<kmv::Host&>(*this));
    settingsStale_ = true;
    eventsDue_.start();
    lastResult_ = run_->start(source);
    eventsDue_.stop();
    showProgress();
    showStatus();
    lockForRun(false);
    running_ = false;
    if (closeAfterRun_) {
        close();
    }
}

void TForm1::Button2Click() {
    breakRequest_ = true;
    QApplication::processEvents();
    Button2->setEnabled(false);
}

void TForm1::lockForRun(bool locked) {
    using kmv::form::Control;
    if (locked) {
        focusAtStart_ = controlOf(focusWidget());
    }
    for (const auto& [widget, control] : controls()) {
        if (kmv::form::lockedDuringRun(control)) {
            widget->setEnabled(!locked);
        }
    }
    if (!locked) {
        // Set also when the window is not active: it takes the focus back then.
        if (QWidget* to = widgetOf(kmv::form::focusAfterRun(focusAtStart_, controlOf(focusWidget()),
                                                            Button2->isEnabled()))) {
            to->setFocus(Qt::OtherFocusReason);
        }
    }
}

std::array<std::pair<QWidget*, kmv::form::Control>, 7> TForm1::controls() const {
    using kmv::form::Control;
    return {{
        {Edit1, Control::Edit1},
        {Button1, Control::Button1},
        {Button4, Control::Button4},
        {SpinEdit1, Control::SpinEdit1},
        {RadioButton1, Control::RadioButton1},
        {RadioButton2, Control::RadioButton2},
        {Button2, Control::Button2},
    }};
}

kmv::form::Control TForm1::controlOf(const QWidget* widget) const {
    for (const auto& [w, control] : controls()) {
        // The seconds field's focus sits in its line edit.
        if (widget && (widget == w || w->isAncestorOf(widget))) {
            return control;
        }
    }
    return kmv::form::Control::None;
}

QWidget* TForm1::widgetOf(kmv::form::Control control) const {
    for (const auto& [w, c] : controls()) {
        if (c == control) {
            return w;
        }
    }
    return nullptr;
}

bool TForm1::focusNextPrevChild(bool next) {
    // Qt moves the focus on by the tab order when the control that holds it
    // is disabled (Break disabling itself, a run locking Start); by then that
    // control is already disabled.
    const QWidget* current = focusWidget();
    if (current && current != this && !current->isEnabled() && isAncestorOf(current) &&
        kmv::form::focusStaysWhenDisabled(running_)) {
        // Kept by the window itself, where a key changes nothing.
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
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
    if (running_) {
        // The run goes on to its end; the window closes then.
        closeAfterRun_ = true;
        event->ignore();
        return;
    }
    event->accept();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!running_ && data->hasUrls() && !data->urls().isEmpty() &&
        data->urls().constFirst().isLocalFile()) {
        event->acceptProposedAction();
    }
}

void TForm1::dropEvent(QDropEvent* event) {
    if (running_ || !event->mimeData()->hasUrls() || event->mimeData()->urls().isEmpty()) {
        return;
    }
    const QUrl url = event->mimeData()->urls().constFirst();
    if (url.isLocalFile()) {
        Edit1->setText(url.toLocalFile());
        event->acceptProposedAction();
    }
}

void TForm1::progressMaximum(std::int64_t maximum) {
    barMaximum_ = std::max<std::int64_t>(maximum, 0);
    barPosition_ = std::min(barPosition_, barMaximum_);
}

void TForm1::progressPosition(std::int64_t position) {
    barPosition_ = std::clamp<std::int64_t>(position, 0, barMaximum_);
}

void TForm1::progressStep() {
    // Shown at the next pending-events point: a repaint per line would cost
    // more than reading the line.
    if (barPosition_ < barMaximum_) {
        ++barPosition_;
    }
}

void TForm1::progressVisible(bool visible) {
    showProgress();
    ProgressBar1->setVisible(visible);
}

void TForm1::showProgress() {
    // An empty range would make QProgressBar show a busy animation.
    int maximum = 1;
    int value = 0;
    if (barMaximum_ > 0) {
        constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
        if (barMaximum_ <= kIntMax) {
            maximum = static_cast<int>(barMaximum_);
            value = static_cast<int>(barPosition_);
        } else {
            maximum = static_cast<int>(kIntMax);
            value = static_cast<int>(static_cast<long double>(barPosition_) * kIntMax /
                                     static_cast<long double>(barMaximum_));
        }
    }
    if (ProgressBar1->maximum() != maximum) {
        ProgressBar1->setMaximum(maximum);
    }
    ProgressBar1->setValue(value);
}

void TForm1::status(std::string_view text) {
    // Pairing sets a text per repeated call, and a label update costs more
    // than pairing a small call: those wait for the next pending-events
    // point, box or end of the run.
    if (statusLine_.set(text)) {
        paintStatus();
    }
}

void TForm1::showStatus() {
    if (const auto text = statusLine_.unpainted()) {
        statusPanel_->setText(fromEngine(*text));
    }
}

void TForm1::paintStatus() {
    showStatus();
    // Painted now, not when events are next handled: that may be after the
    // phase's work or pause.
    statusPanel_->repaint();
}

void TForm1::breakEnabled(bool enabled) {
    Button2->setEnabled(enabled);
}

void TForm1::pendingEvents() {
    if (onPendingEvents) {
        onPendingEvents();
        settingsStale_ = true;
    }
    if (!eventsDue_.due()) {
        return;
    }
    showProgress();
    showStatus();
    QApplication::processEvents();
    settingsStale_ = true;
}

bool TForm1::confirmStop() {
    showProgress();
    showStatus();
    settingsStale_ = true;
    return prompts_->ask(this, QStringLiteral("Confirmation"), fromEngine(kmv::text::kConfirmStop));
}

void TForm1::pause(std::chrono::milliseconds duration) {
    // The window handles no events during the pause: it shows the phase as
    // it stands now.
    showProgress();
    if (ProgressBar1->isVisible()) {
        ProgressBar1->repaint();
    }
    paintStatus();
    if (onPause) {
        onPause();
    }
    if (pausing_) {
        QThread::msleep(static_cast<unsigned long>(duration.count()));
    }
}

void TForm1::message(kmv::MessageKind kind, std::string_view text) {
    if (kind == kmv::MessageKind::Failure) {
        statusLine_.runFailed();
    }
    showProgress();
    showStatus();
    settingsStale_ = true;
    switch (kind) {
        case kmv::MessageKind::Error:
            prompts_->tell(this, Prompts::Icon::Error, QStringLiteral("Error"), fromEngine(text));
            break;
        case kmv::MessageKind::Failure:
            prompts_->tell(this, Prompts::Icon::Error, kTitle, fromEngine(text));
            break;
        case kmv::MessageKind::Information:
            prompts_->tell(this, Prompts::Icon::Information, QStringLiteral("Information"),
                           fromEngine(text));
            break;
    }
}

kmv::WindowSettings TForm1::windowSettings() {
    // The controls change only while events are handled, and pairing asks
    // once per repeated call: they are read again only after events.
    if (settingsStale_) {
        settings_ = {SpinEdit1->text().toStdString(), RadioButton2->isChecked()};
        settingsStale_ = false;
    }
    return settings_;
}
