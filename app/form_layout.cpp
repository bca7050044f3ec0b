// The main window's controls: their captions, places, fonts and tab order.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <string_view>
#include <utility>

#include "Unit1.h"
#include "engine_text.h"
#include "text_measure.h"

namespace {

namespace form = kmv::form;
namespace layout = kmv::form::layout;

void place(QWidget* widget, const layout::Rect& rect) {
    widget->setGeometry(rect.left, rect.top, rect.width, rect.height);
}

// The layout was drawn for a narrow 8-point sans. The desktop's sans is
// usually wider: narrow it just enough that the longest captions fit their
// boxes, keeping its height.
QFont fitToLayout(const QFont& font, const QLabel& label1, const QLabel& label2,
                  const QRadioButton& radio2) {
    const QStyle* style = radio2.style();
    const int radioText = radio2.width() -
                          style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, &radio2) -
                          style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, &radio2);
    QtMeasure measure(font);
    form::fittingStretch(measure, {label1.width(), label2.width(), label2.height(), radioText});
    return measure.font();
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

void TForm1::buildControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(fromEngine(form::caption()));
    // Task bars and window lists show the title alone, not the long caption.
    setWindowIconText(fromEngine(form::kTitle));
    setFixedSize(layout::kClientWidth, layout::kClientHeight);
    move(layout::kScreenLeft, layout::kScreenTop);
    keepOnScreen();
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setAcceptDrops(true);

    Edit1 = new QLineEdit(this);
    Button1 = new QPushButton(fromEngine(form::kBrowseCaption), this);
    Button4 = new QPushButton(fromEngine(form::kStartCaption), this);
    ProgressBar1 = new QProgressBar(this);
    Label1 = new QLabel(fromEngine(form::kSourceLabel), this);
    SpinEdit1 = new SecondsField(this);
    Label2 = new QLabel(fromEngine(form::kWindowLabel), this);
    StatusBar1 = new QStatusBar(this);
    RadioButton1 = new QRadioButton(this);
    RadioButton2 = new QRadioButton(fromEngine(form::kNoLimitCaption), this);
    Button2 = new QPushButton(fromEngine(form::kBreakCaption), this);

    // The focusable controls go by their names in the window's rules.
    const std::pair<QWidget*, form::Control> focusable[] = {
        {Edit1, form::Control::Edit1},
        {Button1, form::Control::Button1},
        {Button4, form::Control::Button4},
        {SpinEdit1, form::Control::SpinEdit1},
        {RadioButton1, form::Control::RadioButton1},
        {RadioButton2, form::Control::RadioButton2},
        {Button2, form::Control::Button2},
    };
    for (const form::ControlRow& row : form::kControls) {
        for (const auto& [widget, control] : focusable) {
            if (control == row.control) {
                widget->setObjectName(fromEngine(row.name));
            }
        }
    }
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    place(Label1, layout::kLabel1);
    place(Edit1, layout::kEdit1);
    place(Button1, layout::kButton1);
    place(Button4, layout::kButton4);
    place(ProgressBar1, layout::kProgressBar1);
    place(SpinEdit1, layout::kSpinEdit1);
    place(StatusBar1, layout::kStatusBar1);
    place(Label2, layout::kLabel2);
    place(RadioButton1, layout::kRadioButton1);
    place(RadioButton2, layout::kRadioButton2);
    place(Button2, layout::kButton2);
    setFont(formFont(*Label1, *Label2, *RadioButton2));

    // A dropped file replaces the path rather than being pasted into it as text.
    Edit1->setAcceptDrops(false);
    for (QPushButton* button : {Button1, Button4, Button2}) {
        button->setAutoDefault(false);
        // Enter presses it (eventFilter).
        button->installEventFilter(this);
    }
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

    for (std::size_t i = 1; i < form::kControls.size(); ++i) {
        setTabOrder(widgetOf(form::kControls[i - 1].control), widgetOf(form::kControls[i].control));
    }
    Edit1->setFocus();

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
}
