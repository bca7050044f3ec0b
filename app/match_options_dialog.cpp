/*
 * Builds the dialog's controls from the tables in kmv::form::options and carries a kmv::MatchRule
 * into them and back out. The constructor fills the mode list and the check boxes in table order,
 * so a row number means the same entry in the table and on screen; setRule and rule rely on that.
 * No rule is stored beside the controls: they hold the choice themselves until rule reads it.
 */
#include "match_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine_text.h"

namespace options = kmv::form::options;

MatchOptionsDialog::MatchOptionsDialog(QWidget* parent)
    // A title and a close button only: the dialog's size is its texts'.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(fromEngine(options::kCaption));

    auto* modeLabel = new QLabel(fromEngine(options::kModeLabel), this);
    mode_ = new QComboBox(this);
    // The closed list tells what its shown choice means; each open row its own.
    connect(mode_, &QComboBox::currentIndexChanged, this, [this](int row) {
        // The index is -1 while the list has no current row, and must not reach the table then.
        if (row >= 0) {
            mode_->setToolTip(fromEngine(options::kModeChoices[std::size_t(row)].tip));
        }
    });
    // Filled after the connect above: the first addItem makes row 0 current, which sets the closed
    // list's tip at once. The handler reads the table, so it does not matter that the row's own
    // tip is stored a line later.
    for (const options::ModeChoice& choice : options::kModeChoices) {
        mode_->addItem(fromEngine(choice.label));
        mode_->setItemData(mode_->count() - 1, fromEngine(choice.tip), Qt::ToolTipRole);
    }
    modeLabel->setBuddy(mode_);
    auto* modeLine = new QHBoxLayout;
    modeLine->addWidget(modeLabel);
    modeLine->addWidget(mode_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(modeLine);
    for (std::size_t row = 0; row < options::kBoxes.size(); ++row) {
        boxes_[row] = new QCheckBox(fromEngine(options::kBoxes[row].label), this);
        boxes_[row]->setToolTip(fromEngine(options::kBoxes[row].tip));
        layout->addWidget(boxes_[row]);
    }

    auto* buttons = new QDialogButtonBox(this);
    defaults_ = buttons->addButton(fromEngine(options::kDefaults), QDialogButtonBox::ResetRole);
    ok_ = buttons->addButton(fromEngine(options::kOk), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(fromEngine(options::kCancel), QDialogButtonBox::RejectRole);
    ok_->setDefault(true);
    // Changes the controls only. The dialog stays open, since a ResetRole button triggers neither
    // accepted nor rejected.
    connect(defaults_, &QPushButton::clicked, this, [this] { setRule(kmv::MatchRule{}); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addSpacing(modeLabel->fontMetrics().height() / 2);
    layout->addWidget(buttons);
    // As large as its texts in the font at hand, and no larger.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setRule(kmv::MatchRule{});
}

void MatchOptionsDialog::setRule(const kmv::MatchRule& rule) {
    mode_->setCurrentIndex(static_cast<int>(options::modeRow(rule.mode)));
    for (std::size_t row = 0; row < options::kBoxes.size(); ++row) {
        // The row's option is a pointer to a member of MatchRule, so a further box needs just a
        // further table row.
        boxes_[row]->setChecked(rule.*options::kBoxes[row].option);
    }
}

kmv::MatchRule MatchOptionsDialog::rule() const {
    kmv::MatchRule rule;
    // Without a current row the mode stays as a default MatchRule has it.
    if (const int shown = mode_->currentIndex(); shown >= 0) {
        rule.mode = options::kModeChoices[std::size_t(shown)].level;
    }
    for (std::size_t row = 0; row < options::kBoxes.size(); ++row) {
        rule.*options::kBoxes[row].option = boxes_[row]->isChecked();
    }
    return rule;
}
