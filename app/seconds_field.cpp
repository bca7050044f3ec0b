#include "seconds_field.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <algorithm>

#include "adif/conversions.h"

SecondsField::SecondsField(QWidget* parent) : QAbstractSpinBox(parent) {
    setAccelerated(false);
    setValue(60);
}

int SecondsField::value() const {
    return kmv::tryParseInt(text().toStdString()).value_or(0);
}

void SecondsField::setValue(int value) {
    lineEdit()->setText(QString::number(std::clamp(value, kMinimum, kMaximum)));
}

void SecondsField::stepBy(int steps) {
    // The step applies to the value as typed, then the result is pulled into range.
    const long long next = static_cast<long long>(value()) + steps;
    setValue(static_cast<int>(std::clamp<long long>(next, kMinimum, kMaximum)));
    selectAll();
}

bool SecondsField::allowed(QChar c) const {
    return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' ||
           locale().decimalPoint().contains(c);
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
    const int v = value();
    if (v < kMinimum || v > kMaximum) {
        setValue(v);
    }
}
