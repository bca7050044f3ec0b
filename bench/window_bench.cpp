// Times search runs through the window (offscreen, Start pressed in code)
// against the same runs with a host that shows nothing, in turn in one
// process: what the window's progress, status line and event handling add.
//
//   QT_QPA_PLATFORM=offscreen kmv_window_bench LOG [RUNS]
//
// Each run works on a fresh copy of LOG in a scratch folder beside it. The
// split's half-second pause is left out of the window's runs: it is a fixed
// wait, not a cost of the log's size. Prints the medians and their ratio.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "Unit1.h"
#include "search/quiet_host.h"
#include "search/run.h"

namespace {

// Answers the boxes without showing them: each run ends with its summary.
class SilentPrompts final : public Prompts {
  public:
    bool ask(QWidget*, const QString&, const QString&) override { return false; }
    void tell(QWidget*, Icon, const QString&, const QString&) override {}
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Usage: kmv_window_bench LOG [RUNS]\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString folder = QFileInfo(source).absolutePath() + "/kmv-window-bench";
    const QString log = folder + "/log.adi";
    auto freshCopy = [&] {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return QFile::copy(source, log);
    };

    TForm1 form;
    form.setPrompts(std::make_unique<SilentPrompts>());
    form.setPausing(false);
    form.show();
    QApplication::processEvents();

    // One run of each kind per round, in alternating order, so that neither
    // always runs on the system's state left by the other.
    auto bareRun = [&](kmv::RunResult& result) {
        kmv::QuietHost host;
        kmv::Run run(host);
        QElapsedTimer clock;
        clock.start();
        result = run.start(QFile::encodeName(log).toStdString());
        return static_cast<double>(clock.nsecsElapsed()) / 1e9;
    };
    auto windowRun = [&] {
        form.Edit1->setText(log);
        QElapsedTimer clock;
        clock.start();
        form.Button4Click();
        return static_cast<double>(clock.nsecsElapsed()) / 1e9;
    };
    std::vector<double> window, bare, ratios;
    for (int r = 0; r < runs; ++r) {
        kmv::RunResult plain;
        double w = 0;
        double b = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if (!freshCopy()) {
                std::fprintf(stderr, "cannot copy %s\n", argv[1]);
                return 1;
            }
            if ((turn == 0) == (r % 2 == 0)) {
                b = bareRun(plain);
            } else {
                w = windowRun();
            }
        }
        if (plain.outcome != kmv::Outcome::Completed ||
            form.lastResult().outcome != kmv::Outcome::Completed ||
            form.lastResult().duplicates != plain.duplicates) {
            std::fprintf(stderr, "the runs did not complete alike\n");
            return 1;
        }
        window.push_back(w);
        bare.push_back(b);
        ratios.push_back(w / b);
    }
    QDir(folder).removeRecursively();
    std::printf("%.3f %.3f %.3f\n", median(window), median(bare), median(ratios));
    return 0;
}
