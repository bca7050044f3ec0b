// The progress bar's range as a bar that holds ints shows it.
#include <QTest>
#include <cstdint>
#include <limits>

#include "form/form_host.h"

// Checks how a 64-bit maximum and position become the int pair a progress bar can show. Each data
// row holds an input pair and the expected pair, and barRange() compares both fields of the
// result. Declaring the 64-bit type to Qt's meta-type system lets the rows carry it as a column.
Q_DECLARE_METATYPE(std::int64_t)

class ProgressRangeTest : public QObject {
    Q_OBJECT
  private slots:
    void barRange_data() {
        // Held in 64 bits so that the multiples below do not overflow int.
        constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
        QTest::addColumn<std::int64_t>("maximum");
        QTest::addColumn<std::int64_t>("position");
        QTest::addColumn<int>("shownMaximum");
        QTest::addColumn<int>("shownValue");
        // An empty range would show a busy animation.
        QTest::newRow("empty") << std::int64_t{0} << std::int64_t{0} << 1 << 0;
        QTest::newRow("fits") << std::int64_t{12} << std::int64_t{2} << 12 << 2;
        QTest::newRow("full") << std::int64_t{12} << std::int64_t{12} << 12 << 12;
        QTest::newRow("int's largest") << kIntMax << kIntMax << int(kIntMax) << int(kIntMax);
        // Larger ranges are scaled down, the share kept.
        QTest::newRow("scaled, start") << kIntMax * 4 << std::int64_t{0} << int(kIntMax) << 0;
        // Half of 2147483647 is 1073741823.5; the expected value is that rounded down, 1073741823.
        QTest::newRow("scaled, half")
            << kIntMax * 4 << kIntMax * 2 << int(kIntMax) << int(kIntMax / 2);
        // Multiplying this position by int's largest value before dividing would overflow 64 bits.
        QTest::newRow("scaled, full")
            << std::numeric_limits<std::int64_t>::max() << std::numeric_limits<std::int64_t>::max()
            << int(kIntMax) << int(kIntMax);
    }
    void barRange() {
        QFETCH(std::int64_t, maximum);
        QFETCH(std::int64_t, position);
        QFETCH(int, shownMaximum);
        QFETCH(int, shownValue);
        const kmv::form::BarRange shown = kmv::form::barRange(maximum, position);
        QCOMPARE(shown.maximum, shownMaximum);
        QCOMPARE(shown.value, shownValue);
    }
};

QTEST_APPLESS_MAIN(ProgressRangeTest)
#include "progress_range_test.moc"
