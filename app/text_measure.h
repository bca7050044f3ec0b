// Text measured in a Qt font at a stretch of its width, for the form's
// fitting rules.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QRect>
#include <string_view>
#include <utility>

#include "engine_text.h"
#include "form/form_rules.h"

class QtMeasure final : public kmv::form::TextMeasure {
  public:
    explicit QtMeasure(QFont font) : font_(std::move(font)) {}

    // Qt's stretch is absolute: 100 is the font's normal width.
    void setStretch(int stretch) override { font_.setStretch(stretch); }
    int textWidth(std::string_view text) override {
        return QFontMetrics(font_).horizontalAdvance(fromEngine(text));
    }
    int wrappedHeight(std::string_view text, int width) override {
        return QFontMetrics(font_)
            .boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, fromEngine(text))
            .height();
    }
    const QFont& font() const { return font_; }

  private:
    QFont font_;
};
