// The window's context menu as a user reaches it: a right click, and what
// the menu showed.
#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "Unit1.h"

// A context menu as it showed.
struct SeenMenu {
    QStringList texts;  // "-" for a separator
    bool previewEnabled = false;
    bool optionsEnabled = false;
};

// Does `open` and records the popup menu it brings up, then closes it. A
// spin box's menu runs its own event loop inside `open`: the menu is looked
// at from a timer either way.
inline std::optional<SeenMenu> menuOpenedBy(TForm1& form, const std::function<void()>& open) {
    std::optional<SeenMenu> seen;
    QTimer::singleShot(0, &form, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            return;
        }
        seen.emplace();
        for (const QAction* action : menu->actions()) {
            seen->texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        seen->previewEnabled = form.previewAction()->isEnabled();
        seen->optionsEnabled = form.matchOptionsAction()->isEnabled();
        menu->close();
    });
    open();
    QTest::qWait(20);
    return seen;
}

inline void rightClick(TForm1& form, QWidget* on, QPoint at) {
    const QPoint inWindow = on->mapTo(&form, at);
    QTest::mousePress(form.windowHandle(), Qt::RightButton, {}, inWindow);
    QTest::mouseRelease(form.windowHandle(), Qt::RightButton, {}, inWindow);
}
