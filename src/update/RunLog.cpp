#include "RunLog.h"

#include "FileNames.h"
#include "platform/FileOps.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

namespace {
void removeQuietly(const QString& path) {
    try {
        Platform::current().deleteFile(path);
    } catch (...) {
    }
}
} // namespace

void RunLog::setFolder(const QString& folder) {
    m_folder = folder;
}

QString RunLog::safeAddress(const QString& url) {
    const QUrl parsed(url);
    if (!parsed.isValid())
        return safeText(url);
    return parsed.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QString RunLog::safeText(const QString& text) {
    // Credentials ("scheme://user:secret@host") and queries wherever an address appears.
    static const QRegularExpression credentials(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/@\\s]*@"));
    static const QRegularExpression query(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^\\s?#\"']*)[?#][^\\s\"']*"));
    QString safe = text;
    safe.replace(credentials, QStringLiteral("\\1"));
    safe.replace(query, QStringLiteral("\\1"));
    return safe;
}

void RunLog::write(const QString& kind, const QString& fact) {
    if (m_folder.isEmpty())
        return;
    QString text = fact;
    for (QChar& c : text)
        if (c.unicode() < 32)
            c = u' '; // one fact, one line
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(QChar(offset < 0 ? u'-' : u'+'))
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    const QByteArray line = (now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + zone +
                             QStringLiteral(" [%1] ").arg(QCoreApplication::applicationPid()) + kind + u' ' + text +
                             u'\n')
                                .toUtf8();
    const int fd = openForAppending(m_folder + FileName::RunLog);
    if (fd < 0)
        return;
    const qint64 size = sizeOfOpenFile(fd);
    if (size >= 0 && size + line.size() > MaxBytes)
        startAgainWithTail(fd, size, line);
    else
        writeAll(fd, line);
    closeFile(fd);
}

void RunLog::startAgainWithTail(int fd, qint64 size, const QByteArray& line) {
    // The newest lines, from a line's start, go into a new file that then takes the name: a
    // run killed meanwhile leaves the old record whole.
    const qint64 from = qMax<qint64>(0, size - KeptBytes);
    QByteArray kept(int(size - from), '\0');
    const qint64 got = readAt(fd, from, kept.data(), kept.size());
    if (got < 0)
        return;
    kept.truncate(int(got));
    if (from > 0) {
        const int lineStart = kept.indexOf('\n');
        kept = lineStart < 0 ? QByteArray() : kept.mid(lineStart + 1);
    }
    const QString path = m_folder + FileName::RunLog;
    const QString fresh = path + QStringLiteral(".new");
    OwnedFileStatus status = OwnedFileStatus::Failed;
    QString error;
    const int out = createOwnedFile(fresh, removeQuietly, &status, &error);
    if (out < 0)
        return;
    if (!writeAll(out, kept + line) || !renameOwnedFile(out, fresh, path, &error)) {
        discardOwnedFile(out, fresh, removeQuietly);
        return;
    }
    closeFile(out);
}
