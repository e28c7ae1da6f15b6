#include <QTest>
class ProcessTest : public QObject { Q_OBJECT };
QTEST_MAIN(ProcessTest)
#include "process_test.moc"
