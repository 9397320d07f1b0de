// A database location as the client shows it: the password masked wherever the URI carries it.
#include "standinservice.h"

#include <QtTest>

class TestDatabaseLocation : public QObject
{
    Q_OBJECT

private slots:
    void passwordMasked_data();
    void passwordMasked();
};

void TestDatabaseLocation::passwordMasked_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("shown");
    // name, location, shown
    static const char* const rows[][3] = {
        {"user part", "postgresql://credit:s3cret@db.example:5432/credit",
         "postgresql://credit:***@db.example:5432/credit"},
        {"query, among others", "postgresql://credit@/credit?host=/tmp/pg&password=s3cret&sslmode=off",
         "postgresql://credit@/credit?host=/tmp/pg&password=***&sslmode=off"},
        {"both in one", "postgres://u:one@/d?password=two&host=/s", "postgres://u:***@/d?password=***&host=/s"},
        {"an @ and a colon inside the password", "postgresql://u:p@ss:w@h/d", "postgresql://u:***@h/d"},
        {"a percent-encoded key", "postgresql://h/d?pass%77ord=x", "postgresql://h/d?pass%77ord=***"},
        {"query without a database", "postgresql://u:x@h?password=y", "postgresql://u:***@h?password=***"},
        {"a fragment kept", "postgresql://h/d?password=y#f", "postgresql://h/d?password=***#f"},
        {"no password", "postgresql://credit@/credit?host=/tmp/pg", "postgresql://credit@/credit?host=/tmp/pg"},
        {"a user named like a key", "postgresql://password@h/d?user=password",
         "postgresql://password@h/d?user=password"},
        {"a file", "/home/u/password=x/credit.sqlite", "/home/u/password=x/credit.sqlite"},
    };
    for (const auto& row : rows)
        QTest::newRow(row[0]) << QString(row[1]) << QString(row[2]);
}

// The password goes, whether in the user part or the query; everything else reads as written.
void TestDatabaseLocation::passwordMasked()
{
    QFETCH(QString, location);
    QFETCH(QString, shown);
    QCOMPARE(standin::maskedDatabaseLocation(location), shown);
}

QTEST_APPLESS_MAIN(TestDatabaseLocation)
#include "tst_databaselocation.moc"
