// The time-window field: a whole number of seconds with up and down arrows.
//
// Unlike QSpinBox it keeps whatever the user typed (a lone "-", a number out
// of range) until the field loses the focus or an arrow is used, because the
// search reads the text as it stands.
#pragma once

#include <QAbstractSpinBox>

class SecondsField : public QAbstractSpinBox {
    Q_OBJECT
  public:
    static constexpr int kMinimum = 0;
    static constexpr int kMaximum = 90000;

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

  private:
    bool allowed(QChar c) const;
    void pullIntoRange();
};
