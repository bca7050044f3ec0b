// "Match options...": the options every later Start and preview use, as a
// small modal dialog. Its controls and texts come from the toolkit-free
// tables, so both windows show the same ones.
#pragma once

#include <QDialog>
#include <array>
#include <cstddef>

#include "form/match_options.h"

class QCheckBox;
class QComboBox;
class QPushButton;

class MatchOptionsDialog final : public QDialog {
    Q_OBJECT
  public:
    explicit MatchOptionsDialog(QWidget* parent = nullptr);

    // The controls showing `rule`; and the rule the controls show.
    void setRule(const kmv::MatchRule& rule);
    kmv::MatchRule rule() const;

    QComboBox* modeList() const { return mode_; }
    // The check box of kmv::form::options::kBoxes[row].
    QCheckBox* box(std::size_t row) const { return boxes_[row]; }
    QPushButton* defaultsButton() const { return defaults_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

  private:
    QComboBox* mode_;
    std::array<QCheckBox*, kmv::form::options::kBoxes.size()> boxes_{};
    QPushButton* defaults_;
    QPushButton* ok_;
    QPushButton* cancel_;
};
