// The main window: the source path, the time window, Start and Break, and
// the drawing of a search run (progress bar, status line, boxes). What the
// window does around a run is toolkit-free, in FormHost.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "form/form_host.h"
#include "form/form_rules.h"
#include "prompts.h"
#include "seconds_field.h"

class MatchOptionsDialog;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;

class TForm1 : public QWidget, private kmv::form::FormHost {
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
    void Button1Click();       // Browse
    void Button4Click();       // Start
    void Button2Click();       // Break
    void PreviewClick();       // the context menu's first entry
    void MatchOptionsClick();  // its second: opens the dialog, modal to the window

    // The context menu's entries; the edit fields show them under their own
    // standard entries.
    QAction* previewAction() const { return previewAction_; }
    QAction* matchOptionsAction() const { return matchOptionsAction_; }
    // The match options' dialog while it is open.
    MatchOptionsDialog* matchOptionsDialog() const;

    void setPrompts(std::unique_ptr<Prompts> prompts);
    void setFileChooser(std::unique_ptr<FileChooser> chooser);
    // How a written report is opened; by default in the desktop's browser.
    // False when nothing could be started.
    void setReportOpener(std::function<bool(const QString& path)> opener);

    QString statusText() const;
    using FormHost::barMaximum;
    using FormHost::barPosition;
    using FormHost::breakRequest;
    using FormHost::lastPreview;
    using FormHost::lastResult;
    using FormHost::matchOptions;
    using FormHost::matchOptionsEnabled;
    using FormHost::onPause;
    using FormHost::onPendingEvents;
    using FormHost::previewEnabled;
    using FormHost::running;
    using FormHost::setPausing;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // FormHost
    void drawBar(kmv::form::BarRange range) override;
    void drawBarVisible(bool visible) override;
    void repaintBar() override;
    void drawStatus(std::string_view text) override;
    void repaintStatus() override;
    void drawBreakEnabled(bool enabled) override;
    void handleEvents() override;
    bool ask(std::string_view caption, std::string_view text) override;
    void tell(kmv::form::Box box, std::string_view text) override;
    kmv::WindowSettings readSettings() override;
    void closeWindow() override;
    bool openReport(const std::string& path) override;
    kmv::form::Control focusedControl() override;
    void focusControl(kmv::form::Control control) override;
    void enableControl(kmv::form::Control control, bool enabled) override;
    std::optional<std::string> chooseFile(const std::string& last) override;
    void drawPath(std::string_view path) override;

    void buildControls();
    void buildContextMenu();
    // Opens the context menu of `widget` (the window or a control) by the
    // keyboard: an edit field's own menu, which then holds our entries too, or
    // the window's.
    void contextMenuByKey(QWidget* widget);
    // The entries enabled as the form allows, just before a menu shows.
    void enableEntries();
    void radioTabStops();
    // Moves the frame into the screen's work area when it stands partly off
    // it, until the window manager has framed the window.
    void keepOnScreen();
    void setX11IconName();
    // The widget of a row of kmv::form::kControls, found by its name.
    QWidget* widgetOf(kmv::form::Control control) const;

    QLabel* statusPanel_;
    std::unique_ptr<Prompts> prompts_;
    std::unique_ptr<FileChooser> chooser_;
    std::function<bool(const QString&)> reportOpener_;
    QAction* previewAction_;
    QAction* matchOptionsAction_;
    QMenu* contextMenu_;  // the window's, with our entries alone
    QPointer<MatchOptionsDialog> optionsDialog_;
    // The widgets whose standard menus (made as their children) get the entries.
    QWidget* editMenuParents_[2];
    bool placed_ = false;  // kept on screen with its frame known
};
