// The time-window field: a whole number of seconds with up and down arrows.
//
// Unlike QSpinBox it keeps whatever the user typed (a lone "-", a number out
// of range) until the field loses the focus or an arrow is used, because the
// search reads the text as it stands. The rules are in form_rules.h; this is
// their drawing and keyboard handling.
#pragma once

#include <QAbstractSpinBox>

#include "form/form_rules.h"

class SecondsField : public QAbstractSpinBox {
    Q_OBJECT
  public:
    static constexpr int kMinimum = kmv::form::seconds::kMinimum;
    static constexpr int kMaximum = kmv::form::seconds::kMaximum;

    explicit SecondsField(QWidget* parent = nullptr);

    // The text as a whole number; 0 when it is none.
    int value() const;
    void setValue(int value);

    void stepBy(int steps) override;

  protected:
    QValidator::State validate(QString& input, int& pos) const override;
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    bool allowed(QChar c) const;
    void pullIntoRange();
    void fitDigits();
};
