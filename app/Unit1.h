// The main window: the source path, the time window, Start and Break, and the
// window's side of a search run (progress bar, status line, boxes).
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "form_rules.h"
#include "heartbeat.h"
#include "prompts.h"
#include "search/run.h"
#include "seconds_field.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;

class TForm1 : public QWidget, private kmv::Host {
    Q_OBJECT
  public:
    static constexpr std::string_view kVersionText = kmv::form::kVersionText;

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The controls, named as the rest of the program refers to them.
    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* Button4;
    QProgressBar* ProgressBar1;
    QLabel* Label1;
    SecondsField* SpinEdit1;
    QLabel* Label2;
    QStatusBar* StatusBar1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QPushButton* Button2;

    void FormCreate();
    void Button1Click();  // Browse
    void Button4Click();  // Start
    void Button2Click();  // Break

    void setPrompts(std::unique_ptr<Prompts> prompts);
    void setFileChooser(std::unique_ptr<FileChooser> chooser);

    bool running() const { return running_; }
    QString statusText() const;
    // The progress bar as the run drives it (QProgressBar itself holds ints).
    std::int64_t barMaximum() const { return barMaximum_; }
    std::int64_t barPosition() const { return barPosition_; }
    bool breakRequest() const { return breakRequest_; }
    const kmv::RunResult& lastResult() const { return lastResult_; }

    // For tests: called at every pending-events point of a run, before the
    // window decides whether to handle events there.
    std::function<void()> onPendingEvents;
    // For tests: called when the split's pause begins, with the window as
    // it shows during the pause.
    std::function<void()> onPause;
    // For tests: skip the split's half-second pause.
    void setPausing(bool pausing) { pausing_ = pausing; }

  protected:
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // kmv::Host
    void progressMaximum(std::int64_t maximum) override;
    void progressPosition(std::int64_t position) override;
    void progressStep() override;
    void progressVisible(bool visible) override;
    void status(std::string_view text) override;
    void breakEnabled(bool enabled) override;
    void pendingEvents() override;
    bool breakRequested() override { return breakRequest_; }
    void clearBreakRequest() override { breakRequest_ = false; }
    bool confirmStop() override;
    void pause(std::chrono::milliseconds duration) override;
    void message(kmv::MessageKind kind, std::string_view text) override;
    kmv::WindowSettings windowSettings() override;

    void buildControls();
    void showProgress();
    void showStatus();
    void paintStatus();
    void lockForRun(bool locked);
    void radioTabStops();
    // Each focusable control and its name in the window's rules.
    std::array<std::pair<QWidget*, kmv::form::Control>, 7> controls() const;
    kmv::form::Control controlOf(const QWidget* widget) const;
    QWidget* widgetOf(kmv::form::Control control) const;

    QLabel* statusPanel_;
    std::unique_ptr<Prompts> prompts_;
    std::unique_ptr<FileChooser> chooser_;

    QString chosenFile_;  // the last file Browse ended with
    kmv::form::Control focusAtStart_ = kmv::form::Control::None;
    bool breakRequest_ = false;
    bool running_ = false;
    bool closeAfterRun_ = false;
    bool pausing_ = true;
    std::int64_t barMaximum_ = 100;
    std::int64_t barPosition_ = 0;
    Heartbeat eventsDue_;           // when the run's events are handled next
    kmv::WindowSettings settings_;  // as the controls last held them
    bool settingsStale_ = true;     // events were handled since
    kmv::form::StatusLine statusLine_;
    std::unique_ptr<kmv::Run> run_;  // kept so its call lists outlive it
    kmv::RunResult lastResult_;
};
