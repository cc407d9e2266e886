// The run's record for support: written where it can be, skipped where it cannot, never
// through a link, and bounded.
#include "HostileFiles.h"
#include "trust/FileNames.h"
#include "fetch/RunLog.h"

#include <QtTest>

#include <optional>

class RunLogTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A proxy setting of a form no address pattern sees a password in (Linux reads it).
        qputenv("https_proxy", "http://alice:s3cret word@[proxy");
    }

    void recordIsWrittenOrSkipped_data() {
        QTest::addColumn<QString>("before"); // what lies under the record's name
        QTest::addColumn<bool>("written");
        QTest::newRow("nothing yet") << "nothing" << true;
        QTest::newRow("an earlier run's record") << "a line" << true;
        QTest::newRow("a fact with CR LF and ESC in it") << "control characters" << true;
        QTest::newRow("local time and its offset from UTC") << "stamp" << true;
#ifndef _WIN32 // no symbolic links for a standard user on Windows
        QTest::newRow("a link to another file") << "link" << false;
        QTest::newRow("a link to nowhere") << "dangling link" << false;
#endif
        QTest::newRow("a second name of another file") << "hard link" << false;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("a named pipe") << "pipe" << false;
        QTest::newRow("no program folder") << "no folder" << false;
        QTest::newRow("near the bound") << "near the bound" << true;
#ifndef _WIN32 // no symbolic links for a standard user on Windows
        QTest::newRow("near the bound, a link at the new file's name") << "near the bound, link" << true;
#endif
        QTest::newRow("near the bound, a second name of another file at the new file's name")
            << "near the bound, hard link" << true;
        QTest::newRow("past the bound by its own lines") << "many lines" << true;
    }
    void recordIsWrittenOrSkipped() {
        QFETCH(QString, before);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString folder = dir.path() + u'/';
        const QString path = folder + FileName::RunLog;
        const QString elsewhere = folder + QStringLiteral("payroll.db");
        const QByteArray precious = "payroll data\n";
        QFile preciousFile(elsewhere);
        QVERIFY(preciousFile.open(QIODevice::WriteOnly) && preciousFile.write(precious) == precious.size());
        preciousFile.close();
        const auto writeFile = [](const QString& name, const QByteArray& bytes) {
            QFile file(name);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QByteArray earlier;
        if (before == QLatin1String("a line"))
            earlier = "2026-01-01 10:00:00 +0000 [1] run mode \"2\"\n";
        if (before.startsWith(QLatin1String("near the bound"))) {
            for (int i = 0; earlier.size() < 256 * 1024 - 50; ++i)
                earlier += QStringLiteral("2026-01-01 10:00:00 +0000 [1] old line %1\n").arg(i, 6, 10, QChar(u'0')).toUtf8();
        }
        if (!earlier.isEmpty())
            QVERIFY(writeFile(path, earlier));
        if (before == QLatin1String("near the bound, link"))
            QVERIFY(QFile::link(elsewhere, path + QStringLiteral(".new")));
        if (before == QLatin1String("link"))
            QVERIFY(QFile::link(elsewhere, path));
        if (before == QLatin1String("dangling link"))
            QVERIFY(QFile::link(folder + QStringLiteral("nowhere.txt"), path));
        if (before == QLatin1String("near the bound, hard link"))
            QVERIFY(makeHardLink(elsewhere, path + QStringLiteral(".new")));
        if (before == QLatin1String("hard link"))
            QVERIFY(makeHardLink(elsewhere, path));
        if (before == QLatin1String("folder"))
            QVERIFY(QDir(folder).mkdir(FileName::RunLog));
        QString logFolder = folder;
        std::optional<NamedPipe> pipe;
        if (before == QLatin1String("pipe")) {
            pipe.emplace(path);
            QVERIFY(pipe->isValid());
            logFolder = pipe->folder(); // on Windows a folder of the pipe's own: pipes live apart
        }

        RunLog log;
        log.setFolder(before == QLatin1String("no folder") ? folder + QStringLiteral("gone/") : logFolder);
        const int lines = before == QLatin1String("many lines") ? 4000 : 1;
        const QString controls =
            before == QLatin1String("control characters") ? QStringLiteral("\r\n\x1b[2J") : QString();
        for (int i = 0; i < lines; ++i)
            log.write(QStringLiteral("test"), controls + QStringLiteral("new line %1 ").arg(i) + QString(60, u'x'));
        const QByteArray last = QStringLiteral("new line %1 ").arg(lines - 1).toUtf8() + QByteArray(60, 'x') + '\n';

        QFile preciousAfter(elsewhere);
        QVERIFY(preciousAfter.open(QIODevice::ReadOnly));
        QCOMPARE(preciousAfter.readAll(), precious);
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("nowhere.txt")));
        if (pipe)
            QCOMPARE(pipe->bytesWaiting(), qint64(0));
        if (before.contains(QLatin1String("link")) && !before.startsWith(QLatin1String("near the bound")))
            QVERIFY2(QFileInfo(path).isSymLink() || before == QLatin1String("hard link"), "the link is left alone");
        QFile record(path);
        const bool regular = QFileInfo(path).isFile() && !QFileInfo(path).isSymLink() &&
                             before != QLatin1String("hard link") && before != QLatin1String("pipe");
        const QByteArray content = regular && record.open(QIODevice::ReadOnly) ? record.readAll() : QByteArray();
        QCOMPARE(content.endsWith(last), written);
        if (!written)
            return;
        QVERIFY2(content.size() <= 256 * 1024, "the record stays within its bound");
        QVERIFY2(content.startsWith("2026-") || content.startsWith(QDate::currentDate().toString(Qt::ISODate).left(4).toUtf8()),
                 "the record starts with a whole line");
        if (before == QLatin1String("a line"))
            QVERIFY(content.startsWith(earlier));
        if (!controls.isEmpty())
            QVERIFY2(content.count('\n') == 1 && !content.contains('\r') && !content.contains('\x1b'),
                     content.constData());
        if (before == QLatin1String("stamp")) { // the local time less its offset ("+0200") is the moment of writing
            QDateTime local = QDateTime::fromString(QString::fromLatin1(content.left(19)), "yyyy-MM-dd HH:mm:ss");
            local.setTimeSpec(Qt::UTC);
            const int offset = (content.mid(21, 2).toInt() * 60 + content.mid(23, 2).toInt()) * 60;
            const QDateTime utc = local.addSecs(content[20] == '-' ? offset : -offset);
            QVERIFY2(qAbs(utc.secsTo(QDateTime::currentDateTimeUtc())) < 60, content.constData());
        }
        if (before.startsWith(QLatin1String("near the bound"))) {
            QVERIFY2(!content.contains(" old line 000000\n"), "the oldest lines went");
            QVERIFY2(content.contains(earlier.right(200)), "the newest lines stayed");
            QVERIFY2(!QFileInfo::exists(path + QStringLiteral(".new")) && !QFileInfo(path + QStringLiteral(".new")).isSymLink(),
                     "nothing is left beside it");
        }
        if (before == QLatin1String("many lines")) {
            QVERIFY2(!content.contains("new line 0 "), "the oldest lines went");
            QVERIFY2(content.size() > 16 * 1024, "a good part of the newest lines stayed");
        }
    }

    void addressesLoseTheirSecrets_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain address") << "https://example.com/twdownloads/twv2up.exe"
                                       << "https://example.com/twdownloads/twv2up.exe";
        QTest::newRow("query and fragment") << "https://example.com/a.exe?token=s3cret#part"
                                            << "https://example.com/a.exe";
        QTest::newRow("user and password") << "https://user:s3cret@example.com/a.exe" << "https://example.com/a.exe";
        QTest::newRow("proxy in a message") << "Failed to connect to http://me:s3cret@proxy:8080/?k=s3cret: refused"
                                            << "Failed to connect to http://proxy:8080/ refused";
        QTest::newRow("password holding an @") << "https://alice:pa@s3cret@example.com/a.exe"
                                               << "https://example.com/a.exe";
        QTest::newRow("password holding an @, in a message")
            << "Failed to connect to socks9://alice:pa@s3cret@host:1080 refused"
            << "Failed to connect to socks9://host:1080 refused";
        QTest::newRow("proxy setting repeated without its scheme")
            << "Unsupported proxy syntax in 'alice:pa@s3cret@[bad': Bad hostname"
            << "Unsupported proxy syntax in '[bad': Bad hostname";
#ifndef _WIN32 // Windows takes its proxy from the system's settings, never from the variables
        QTest::newRow("the configured proxy setting, whatever its form")
            << "Unsupported proxy syntax in 'http://alice:s3cret word@[proxy': Bad hostname"
            << "Unsupported proxy syntax in '(proxy)': Bad hostname";
#endif
        QTest::newRow("line breaks of every kind") << QStringLiteral("OK\n\r\u0085\u2028\u2029\v\f] started twv2up.exe")
                                                   << "OK\\x0a\\x0d\\x85\\u2028\\u2029\\x0b\\x0c] started twv2up.exe";
        QTest::newRow("DEL, C1 and bidi controls")
            << QStringLiteral("2.74\u007f\u009b\u200e\u200f\u202a\u202e\u2066\u2069b exe.pu2vwt")
            << "2.74\\x7f\\x9b\\u200e\\u200f\\u202a\\u202e\\u2066\\u2069b exe.pu2vwt";
        QTest::newRow("printable text beyond ASCII stays") << QStringLiteral("Göppingen \u00a0€ \U0001f600")
                                                           << QStringLiteral("Göppingen \u00a0€ \U0001f600");
    }
    void addressesLoseTheirSecrets() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        const QString safe = text.startsWith(QLatin1String("https://")) ? RunLog::safeAddress(text) : RunLog::safeText(text);
        QVERIFY(!RunLog::safeText(text).contains(QLatin1String("s3cret")));
        // As it reaches the record: one line, with the fact as expected.
        QTemporaryDir dir;
        RunLog log;
        log.setFolder(dir.path() + u'/');
        log.write(QStringLiteral("test"), safe);
        QFile record(dir.filePath(FileName::RunLog));
        QVERIFY(record.open(QIODevice::ReadOnly));
        const QString line = QString::fromUtf8(record.readAll());
        QVERIFY2(line.endsWith(u'\n') && line.count(u'\n') == 1, qPrintable(line));
        QCOMPARE(line.mid(line.indexOf(QLatin1String("] test ")) + 7).chopped(1), written);
    }
};

QTEST_MAIN(RunLogTest)
#include "tst_runlog.moc"
