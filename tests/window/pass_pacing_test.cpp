// The pacing of a convert pass, on a clock the test moves.
#include "window/pass_pacing.h"

#include <QtTest>

using std::chrono::milliseconds;

namespace {

// A clock that moves by step at every reading, and counts its readings.
struct FakeClock {
  milliseconds step{0};
  int readings = 0;
  PassPacing::Clock Get() {
    return [this] { return step * readings++; };
  }
};

struct Counts {
  int refreshes = 0;
  int event_handlings = 0;
};

Counts RunRecords(PassPacing& pacing, int records) {
  Counts counts;
  for (int i = 0; i < records; ++i) {
    const PassPacing::Due due = pacing.Record();
    counts.refreshes += due.refresh;
    counts.event_handlings += due.events;
  }
  return counts;
}

}  // namespace

class PassPacingTest : public QObject {
  Q_OBJECT

 private slots:
  void pacing_data();
  void pacing();
  void startBeginsAfresh();
};

void PassPacingTest::pacing_data() {
  QTest::addColumn<int>("records");
  QTest::addColumn<int>("step_ms");  // how far the clock moves between two readings
  QTest::addColumn<int>("readings");
  QTest::addColumn<int>("refreshes");
  QTest::addColumn<int>("event_handlings");

  QTest::newRow("the first record does both") << 1 << 0 << 1 << 1 << 1;
  QTest::newRow("the clock is read once in 32 records") << 32 << 0 << 1 << 1 << 1;
  QTest::newRow("and again at the 33rd") << 33 << 0 << 2 << 1 << 1;
  QTest::newRow("3 ms on: nothing due") << 33 << 3 << 2 << 1 << 1;
  QTest::newRow("4 ms on: events") << 33 << 4 << 2 << 1 << 2;
  QTest::newRow("15 ms on: events only") << 33 << 15 << 2 << 1 << 2;
  QTest::newRow("16 ms on: both") << 33 << 16 << 2 << 2 << 2;
  // A second of records at 1 ms per 32 records: a refresh each 16 ms, events each 4 ms.
  QTest::newRow("one second") << 32 * 1000 << 1 << 1000 << 63 << 250;
}

void PassPacingTest::pacing() {
  QFETCH(int, records);
  QFETCH(int, step_ms);
  QFETCH(int, readings);
  QFETCH(int, refreshes);
  QFETCH(int, event_handlings);
  FakeClock clock{milliseconds(step_ms)};
  PassPacing pacing(clock.Get());
  pacing.Start();

  const Counts counts = RunRecords(pacing, records);
  QCOMPARE(clock.readings, readings);
  QCOMPARE(counts.refreshes, refreshes);
  QCOMPARE(counts.event_handlings, event_handlings);
}

void PassPacingTest::startBeginsAfresh() {
  FakeClock clock;
  PassPacing pacing(clock.Get());
  pacing.Start();
  RunRecords(pacing, 10);
  // A new pass with the clock standing still: its first record is painted at once.
  pacing.Start();
  const PassPacing::Due due = pacing.Record();
  QVERIFY(due.refresh);
  QVERIFY(due.events);
  QCOMPARE(clock.readings, 2);
}

QTEST_APPLESS_MAIN(PassPacingTest)
#include "pass_pacing_test.moc"
