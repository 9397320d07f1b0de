// Texts the data service shows: its failures named for the user, from SQLite's result code or,
// where the driver dropped it, from SQLite's own message; a database location with its password
// masked wherever the URI carries it.
#include "sqlerrortext.h"
#include "standinservice.h"

#include <QSqlError>
#include <QtTest>

class TestServiceText : public QObject
{
    Q_OBJECT

private slots:
    void sqlErrorNamesTheReason_data()
    {
        QTest::addColumn<QString>("databaseText");
        QTest::addColumn<QString>("code"); // empty: dropped by the driver, as on COMMIT
        QTest::addColumn<QString>("reason");

        // name, databaseText, code, reason
        static const char* const rows[][4] = {
            {"busy by code", "database is locked", "5", "数据库正被其他程序占用"},
            {"busy, extended code", "database is locked", "517", "数据库正被其他程序占用"},
            {"commit, locked, no code", "database is locked", "", "数据库正被其他程序占用"},
            {"commit, disk full, no code", "database or disk is full", "", "磁盘空间已满"},
            {"commit, read-only, no code", "attempt to write a readonly database", "", "数据库文件为只读"},
            {"commit, I/O, no code", "disk I/O error", "", "读写数据库文件出错"},
            {"not a database, no code", "file is not a database", "", "数据库文件已损坏"},
            {"disk full by code", "", "13", "磁盘空间已满"},
            {"code wins over text", "database is locked", "13", "磁盘空间已满"},
            {"unknown", "no such table: x", "1", "数据库操作出错"},
        };
        for (const auto& row : rows)
            QTest::newRow(row[0]) << QString(row[1]) << QString(row[2]) << QString(row[3]);
    }

    // The user reads what to do about it, and the driver's words follow for the log.
    void sqlErrorNamesTheReason()
    {
        QFETCH(QString, databaseText);
        QFETCH(QString, code);
        QFETCH(QString, reason);
        const QSqlError error(QStringLiteral("Unable to commit transaction"), databaseText, QSqlError::TransactionError,
                              code);
        const QString text = QString::fromStdString(rqservice::describeSqlError(error, "保存上传数据"));
        QVERIFY2(text.startsWith(QStringLiteral("保存上传数据失败: ") + reason), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("(") + error.text() + QStringLiteral(")")), qPrintable(text));
    }

    void passwordMasked_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("shown");
        // name, location, shown
        static const char* const rows[][3] = {
            {"user part", "postgresql://credit:s3cret@db.example:5432/credit",
             "postgresql://credit:***@db.example:5432/credit"},
            {"query, among others", "postgresql://credit@/credit?host=/tmp/pg&password=s3cret&sslmode=off",
             "postgresql://credit:***@/credit?host=/tmp/pg&sslmode=off"},
            {"both in one", "postgres://u:one@/d?password=two&host=/s", "postgresql://u:***@/d?host=/s"},
            {"encoded / ? # @ : in the password", "postgresql://u:a%2Fb%3Fc%23d%40e%3Af@h/d", "postgresql://u:***@h/d"},
            {"an unencoded # in the password", "postgresql://u:se#cret@h/d", "postgresql://u:***@h/d"},
            {"a percent-encoded key", "postgresql://h/d?pass%77ord=x", "postgresql://:***@h/d"},
            {"every other parameter kept", "postgresql://u@h/d?sslmode=require&application_name=a%20b",
             "postgresql://u@h/d?application_name=a%20b&sslmode=require"},
            {"no password", "postgresql://credit@/credit?host=/tmp/pg", "postgresql://credit@/credit?host=/tmp/pg"},
            {"a user named like a key", "postgresql://password@h/d?user=password", "postgresql://password@h/d"},
            {"unknown scheme", "postgresq://bob:pw@/credit?host=/tmp", "postgresq://***"},
            {"unparsable", "postgresql://u:pw@h/d?nosuchkey=1", "postgresql://(无法解析的地址)"},
            {"a file", "/home/u/password=x/credit.sqlite", "/home/u/password=x/credit.sqlite"},
        };
        for (const auto& row : rows)
            QTest::newRow(row[0]) << QString(row[1]) << QString(row[2]);
    }

    // The password goes, whether in the user part or the query; everything else reads as written.
    void passwordMasked()
    {
        QFETCH(QString, location);
        QTEST(standin::maskedDatabaseLocation(location), "shown");
    }
};

QTEST_GUILESS_MAIN(TestServiceText)
#include "tst_servicetext.moc"
