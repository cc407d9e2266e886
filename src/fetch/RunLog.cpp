#include "fetch/RunLog.h"

#include "trust/FileNames.h"
#include "platform/FileOps.h"
#include "platform/Platform.h"
#include "platform/ProxyConfig.h"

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

// Controls of every kind, format characters (bidi overrides among them), line and paragraph
// separators and halves of a surrogate pair: a reader may break a line at, hide or reorder
// text around any of them.
bool printable(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

// Everything not printable as an escape (\x85, \u2028, \U000e0001), so that one fact stays
// one line and reads as it was.
QString escaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        qsizetype units = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        if (printable(c))
            out += QStringView(text).mid(i, units);
        else if (c < 0x100)
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        else if (c < 0x10000)
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'));
        i += units - 1;
    }
    return out;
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
    // Credentials ("scheme://user:secret@host", or "user:secret@host" as the library repeats
    // a proxy setting) up to the last "@" before the host, since a password may hold one; and
    // queries wherever an address appears.
    static const QRegularExpression credentials(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/\\s\"']*@"));
    static const QRegularExpression bareCredentials(
        QStringLiteral("(^|[\\s\"'(<\\[=,])[^/@:\\s\"']+:[^/\\s\"']*@"));
    static const QRegularExpression query(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^\\s?#\"']*)[?#][^\\s\"']*"));
    QString safe = text;
    // A proxy setting with a password, however odd its form, goes whole.
    for (const QString& setting : configuredProxySettings())
        if (setting.contains(u'@'))
            safe.replace(setting, QStringLiteral("(proxy)"));
    safe.replace(credentials, QStringLiteral("\\1"));
    safe.replace(bareCredentials, QStringLiteral("\\1"));
    safe.replace(query, QStringLiteral("\\1"));
    return safe;
}

void RunLog::write(const QString& kind, const QString& fact) {
    if (m_folder.isEmpty())
        return;
    const QString text = escaped(fact);
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(QChar(offset < 0 ? u'-' : u'+'))
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    const QByteArray line = (now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + zone +
                             QStringLiteral(" [%1] ").arg(QCoreApplication::applicationPid()) + escaped(kind) + u' ' + text +
                             u'\n')
                                .toUtf8();
    const int fd = openForAppending(m_folder + FileName::RunLog);
    if (fd < 0)
        return;
    const qint64 size = sizeOfOpenFile(fd);
    if (size >= 0 && size + line.size() > MaxBytes) {
        startAgainWithTail(fd, size, line); // closes it
        return;
    }
    writeAll(fd, line);
    closeFile(fd);
}

void RunLog::startAgainWithTail(int fd, qint64 size, const QByteArray& line) {
    // The newest lines, from a line's start, go into a new file that then takes the name: a
    // run killed meanwhile leaves the old record whole.
    const qint64 from = qMax<qint64>(0, size - KeptBytes);
    QByteArray kept(int(size - from), '\0');
    const qint64 got = readAt(fd, from, kept.data(), kept.size());
    // Windows renames nothing over a file that is still open, even for deleting.
    closeFile(fd);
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
