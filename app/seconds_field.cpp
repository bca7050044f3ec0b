#include "seconds_field.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QProxyStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>

#include "text_measure.h"

namespace {

// The desktop styles give the arrows 14 to 16 pixels and a wide frame, which
// leaves a 49-pixel field room for three or four digits; these arrows are
// narrower and the text starts right at the border, so six fit.
class NarrowArrowsStyle final : public QProxyStyle {
  public:
    static constexpr int kBorder = 1;
    static constexpr int kArrowWidth = 10;
    static constexpr int kArrowInset = 3;
    static constexpr int kTextLeft = 1;  // from the field's left edge

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        if (control != CC_SpinBox) {
            return QProxyStyle::subControlRect(control, option, part, widget);
        }
        const QRect r = option->rect;
        // The arrows keep clear of the border above and below, where the
        // styles draw their own edges around them.
        const int arrows = r.height() - 2 * kArrowInset;
        const QRect up(r.right() - kBorder - kArrowWidth + 1, r.top() + kArrowInset, kArrowWidth,
                       arrows / 2);
        switch (part) {
            case SC_SpinBoxUp:
                return up;
            case SC_SpinBoxDown:
                return QRect(up.left(), up.bottom() + 1, kArrowWidth, arrows - up.height());
            case SC_SpinBoxEditField:
                return QRect(r.left() + kTextLeft, r.top() + kBorder,
                             up.left() - r.left() - kTextLeft, r.height() - 2 * kBorder);
            case SC_SpinBoxFrame:
                return r;
            default:
                return QProxyStyle::subControlRect(control, option, part, widget);
        }
    }
};

// QLineEdit keeps this much room on each side of its text.
constexpr int kLineEditMargin = 2;

}  // namespace

SecondsField::SecondsField(QWidget* parent) : QAbstractSpinBox(parent) {
    auto* style = new NarrowArrowsStyle;
    style->setParent(this);
    setStyle(style);
    setAccelerated(false);
    setValue(kmv::form::seconds::kStart);
}

int SecondsField::value() const {
    return kmv::form::seconds::value(text().toStdString());
}

void SecondsField::setValue(int value) {
    lineEdit()->setText(QString::number(std::clamp(value, kMinimum, kMaximum)));
}

void SecondsField::stepBy(int steps) {
    // The step applies to the value as typed, then the result is pulled into range.
    setValue(kmv::form::seconds::stepped(text().toStdString(), steps));
    selectAll();
}

bool SecondsField::allowed(QChar c) const {
    const QString separator = locale().decimalPoint();
    return kmv::form::seconds::allowed(c.unicode(),
                                       separator.size() == 1 ? separator.front().unicode() : U'.');
}

QValidator::State SecondsField::validate(QString& input, int&) const {
    // Pasting goes through here too, so pasted letters are refused as typed ones are.
    for (const QChar c : input) {
        if (!allowed(c)) {
            return QValidator::Invalid;
        }
    }
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled SecondsField::stepEnabled() const {
    // Both arrows always work: at a bound they still pull a typed value into range.
    return isReadOnly() ? StepNone : (StepUpEnabled | StepDownEnabled);
}

void SecondsField::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString typed = event->text();
    const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    bool refused = enter;
    if (!refused && !shortcut && !typed.isEmpty() && typed.front().isPrint()) {
        refused = !std::all_of(typed.begin(), typed.end(), [this](QChar c) { return allowed(c); });
    }
    if (refused) {
        QApplication::beep();
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void SecondsField::focusOutEvent(QFocusEvent* event) {
    pullIntoRange();
    QAbstractSpinBox::focusOutEvent(event);
}

void SecondsField::pullIntoRange() {
    if (const auto pulled = kmv::form::seconds::pulledIntoRange(text().toStdString())) {
        setValue(*pulled);
    }
}

void SecondsField::changeEvent(QEvent* event) {
    QAbstractSpinBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fitDigits();
    }
}

void SecondsField::resizeEvent(QResizeEvent* event) {
    QAbstractSpinBox::resizeEvent(event);
    fitDigits();
}

void SecondsField::fitDigits() {
    // The field's own font, narrowed as far as needed for the digits shown
    // to stand in full with the cursor after them.
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    option.rect = QRect(QPoint(0, 0), size());
    const int room =
        style()
            ->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this)
            .width() -
        2 * kLineEditMargin - 1;
    const QFont natural = this->font();
    QtMeasure measure(natural);
    kmv::form::seconds::digitStretch(
        measure, room, natural.stretch() == QFont::AnyStretch ? 100 : natural.stretch());
    lineEdit()->setFont(measure.font());
}
